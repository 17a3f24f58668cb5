#pragma once

// The memory budget of seqlin, the sorter: what the sorter takes by
// default, and what a repair that runs it reckons with to know whether the
// sort goes through temporary files.

#include "common/host/machine.h"

#include "common/host/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The smallest budget: below it a sort would spend its time on the
// temporary files. A smaller budget is raised to it.
inline constexpr std::size_t kSortMemoryFloor = std::size_t{16} << 20;
// The environment variable that sets the default budget.
inline constexpr std::string_view kSortMemoryVariable = "SEQLIN_MEMORY";

// A decimal number without sign, at most `max`; any other text gives
// none.
std::optional<std::size_t> parseDecimal(std::string_view text, std::size_t max);
// A decimal number of bytes, optionally followed by K, M or G (powers of
// 1024). Zero, overflow and any other text give none.
std::optional<std::size_t> parseByteCount(std::string_view text);

// The default budget: the value of SEQLIN_MEMORY, or else the smallest of
// a quarter of the physical memory (512 MiB when the host does not say),
// half the limits on the address space and the data of the process, and
// half the limit of its control group; never below the floor. When
// SEQLIN_MEMORY is set to no byte count, its text is the error.
host::Result<std::size_t, std::string> defaultSortBudget(const host::MemoryLimits& limits);

} // namespace rt
