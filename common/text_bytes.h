#pragma once

// The bytes of the tools' text lines: the control bytes that end or break a
// line, which the host lists in each block it reads (defined with that
// list, common/host/byte_marks.h), and the line end of every line that the
// tools write.

#include "common/host/byte_marks.h"

#include <string_view>

namespace rt {

using host::kCR;
using host::kCtrlZ;
using host::kLF;
using host::kNUL;

inline constexpr std::string_view kCrLf = "\r\n";

} // namespace rt
