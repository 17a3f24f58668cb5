#include "common/run_error.h"

#include "common/program_end.h"

#include <utility>

namespace rt {

void raiseError(int number, Place place, ErrorDetail detail) {
  throw FatalEnd(number, place, std::move(detail));
}

} // namespace rt
