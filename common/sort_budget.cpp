#include "common/sort_budget.h"

#include "common/host/process.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace rt {

namespace {

// Used when the host does not say how much memory the machine has.
constexpr std::size_t kFallbackMemoryBudget = std::size_t{512} << 20;

// The budget that the machine and the limits of the process leave.
std::size_t machineBudget(const host::MemoryLimits& limits) {
  std::uint64_t budget = limits.physical != 0 ? limits.physical / 4 : kFallbackMemoryBudget;
  for (std::uint64_t limit : {limits.addressSpace, limits.data, limits.group})
    if (limit != 0)
      budget = std::min(budget, limit / 2);
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(budget, std::numeric_limits<std::size_t>::max()));
}

} // namespace

std::optional<std::size_t> parseDecimal(std::string_view text, std::size_t max) {
  if (text.empty())
    return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    auto digit = static_cast<std::size_t>(c - '0');
    if (value > (max - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::size_t> parseByteCount(std::string_view text) {
  unsigned shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
    case 'K':
    case 'k':
      shift = 10;
      break;
    case 'M':
    case 'm':
      shift = 20;
      break;
    case 'G':
    case 'g':
      shift = 30;
      break;
    default:
      break;
    }
    if (shift != 0)
      text.remove_suffix(1);
  }
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  std::optional<std::size_t> value = parseDecimal(text, kMax >> shift);
  if (!value || *value == 0)
    return std::nullopt;
  return *value << shift;
}

host::Result<std::size_t, std::string> defaultSortBudget(const host::MemoryLimits& limits) {
  std::optional<std::string> set = host::environmentVariable(kSortMemoryVariable);
  if (set && !set->empty()) {
    std::optional<std::size_t> bytes = parseByteCount(*set);
    if (!bytes)
      return *set;
    return std::max(*bytes, kSortMemoryFloor);
  }
  return std::max(machineBudget(limits), kSortMemoryFloor);
}

} // namespace rt
