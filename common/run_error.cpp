/*
 * Builds the RunError and throws it, moving the detail's strings into it.
 */
#include "common/run_error.h"

#include <utility>

namespace rt {

void raiseError(int number, Place place, ErrorDetail detail) {
  throw RunError{number, place, std::move(detail)};
}

} // namespace rt
