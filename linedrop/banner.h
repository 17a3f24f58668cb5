#pragma once

#include <string_view>

namespace linedrop {

inline constexpr std::string_view kTitle = "LINEDROP - Entfernt doppelte Zeilen.";
inline constexpr std::string_view kVersion = "1.0";
// The maker's notice at the start of the author line.
inline constexpr std::string_view kMakerNotice = "(C) Das logsan-Projekt";
inline constexpr std::string_view kVersionDate = " 2006 Mar 20";
// The web line: the project's page for the program.
inline constexpr std::string_view kWebAddress = "https://logsan.example.org/linedrop/";
inline constexpr std::string_view kPurpose =
    "Entfernt direkt nacheinander stehende mehrfache Zeilen.";

} // namespace linedrop
