#include "common/run_error.h"

namespace rt {

void raiseError(int number, Place place) {
  throw RunError{number, place};
}

} // namespace rt
