// How the Windows entry point reports the error that ends the process.
#pragma once

#include <string_view>

namespace host {

/// Reports `message` after the program's name ("<ui::programName>: <message>"): as one line on
/// standard error when the process has one (started from a console with redirection, from a
/// test, or under Wine), otherwise in a message box captioned with the program's name, since a
/// GUI process started from the desktop has no console.
void reportFatalError(std::string_view message);

} // namespace host
