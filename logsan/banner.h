#pragma once

#include <string_view>

namespace logsan {

inline constexpr std::string_view kTitle = "logsan - Doppel aus Logs von Orvan entfernen.";
inline constexpr std::string_view kVersion = "1.0";
// The maker's notice at the start of the author line.
inline constexpr std::string_view kMakerNotice = "(C) Das logsan-Projekt";
inline constexpr std::string_view kVersionDate = " vom 23. Juni 2006.";
// The project's page for the program, shown after "Siehe auch ".
inline constexpr std::string_view kWebAddress = "https://logsan.example.org/";

} // namespace logsan
