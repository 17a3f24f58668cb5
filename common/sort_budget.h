#pragma once

// The memory budget of seqlin, the sorter: what the sorter takes by
// default, and what a repair that runs it reckons with to know whether the
// sort goes through temporary files.

#include "common/host/machine.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// The smallest budget: below it a sort would spend its time on the
// temporary files. A smaller budget is raised to it.
inline constexpr std::size_t kSortMemoryFloor = std::size_t{16} << 20;
// The environment variable that sets the default budget.
inline constexpr std::string_view kSortMemoryVariable = "SEQLIN_MEMORY";

// A decimal number without sign, at most `max`; any other text gives
// false.
[[nodiscard]] bool parseDecimal(std::string_view text, std::size_t max, std::size_t& value);
// A decimal number of bytes, optionally followed by K, M or G (powers of
// 1024). Zero, overflow and any other text give false.
[[nodiscard]] bool parseByteCount(std::string_view text, std::size_t& bytes);

// The default budget: the value of SEQLIN_MEMORY, or else the smallest of
// a quarter of the physical memory (512 MiB when the host does not say),
// half the limits on the address space and the data of the process, and
// half the limit of its control group; never below the floor. False when
// SEQLIN_MEMORY is set to no byte count: `badSetting` then holds its text.
[[nodiscard]] bool defaultSortBudget(const host::MemoryLimits& limits, std::size_t& budget,
                                     std::string& badSetting);

} // namespace rt
