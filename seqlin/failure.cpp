/*
 * Joins what failed and why into one line: action "A" and reason "B" throw "A (B)."; a host error
 * first becomes its text.
 */
#include "seqlin/failure.h"

#include "common/host/signals.h"
#include "common/host_error_text.h"

namespace seqlin {

void fail(std::string_view action, host::Error error) {
  fail(action, rt::hostErrorText(error));
}

void fail(std::string_view action, std::string_view reason) {
  std::string message(action);
  message += " (";
  message += reason;
  message += ").";
  throw Failure{std::move(message)};
}

void checkBreak() {
  if (host::breakRequested())
    throw Interrupted{};
}

} // namespace seqlin
