// The bytes of the embedded font, generated into the build by ui_embed_file().
#pragma once

#include <cstddef>

namespace ui::detail {

extern const unsigned char robotoRegular[];
extern const std::size_t robotoRegularSize;

} // namespace ui::detail
