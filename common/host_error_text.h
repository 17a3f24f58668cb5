#pragma once

// German texts, in code page 850, for the conditions that a host service
// reports; for the messages of programs that name the cause of a failure.

#include "common/host/host_error.h"

#include <string_view>

namespace rt {

std::string_view hostErrorText(host::HostError error);

} // namespace rt
