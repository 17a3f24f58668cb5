#include "seqlin/failure.h"

#include "common/host_error_text.h"
#include "common/program_end.h"
#include "common/tool_frame.h"

#include <string>

namespace seqlin {

void fail(std::string_view action, host::Error error) {
  fail(action, rt::hostErrorText(error));
}

void fail(std::string_view action, std::string_view reason) {
  std::string line = "seqlin: ";
  line += action;
  line += " (";
  line += reason;
  line += ").";
  throw rt::FatalEnd(std::move(line), rt::kToolFailure);
}

} // namespace seqlin
