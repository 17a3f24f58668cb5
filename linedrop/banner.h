/*
 * The fixed texts by which linedrop presents itself: a filter run prints them before its other
 * output, and --version builds its answer from them.
 */
#pragma once

#include "common/banner.h"

namespace linedrop {

inline constexpr rt::Banner kBanner{
    .title = "LINEDROP - Entfernt doppelte Zeilen.",
    .makerNotice = "(C) Das logsan-Projekt",
    .version = "1.0",
    .versionDate = " 2006 Mar 20",
    // The project's page for the program.
    .webLine = "https://logsan.example.org/linedrop/",
    .purpose = "Entfernt direkt nacheinander stehende mehrfache Zeilen.",
};

} // namespace linedrop
