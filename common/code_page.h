#pragma once

#include <string_view>

namespace rt {

// The UTF-8 form of the character that a code-page byte shows on the screen.
std::string_view codePageToUtf8(unsigned char byte);

} // namespace rt
