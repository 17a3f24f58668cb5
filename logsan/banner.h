#pragma once

#include "common/banner.h"

namespace logsan {

inline constexpr rt::Banner kBanner{
    .title = "logsan - Doppel aus Logs von Orvan entfernen.",
    .makerNotice = "(C) Das logsan-Projekt",
    .version = "1.0",
    .versionDate = " vom 23. Juni 2006.",
    // The project's page for the program.
    .webLine = "Siehe auch https://logsan.example.org/",
    .purpose = {},
};

} // namespace logsan
