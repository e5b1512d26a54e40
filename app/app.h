// The application's entry, called by every host after the start-up registration.
#pragma once

namespace app {

/// Hands the application's root view to the view layer and returns before anything is built
/// or drawn. The host must have made its window (a ui::WindowBinding) first.
void main();

} // namespace app
