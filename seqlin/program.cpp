#include "seqlin/program.h"

#include "seqlin/failure.h"
#include "seqlin/options.h"

#include "common/host/file.h"
#include "common/host/signals.h"

#include <new>
#include <string>

namespace seqlin {

namespace {

// Standard error is the last place to report to; its failure is not reported.
void report(const std::string& text) {
  static_cast<void>(host::writeAll(host::standardError(), text));
}

} // namespace

int runProgram(const std::function<void()>& steps) {
  // A closed pipe on standard output becomes a failed write, not a signal.
  host::installBreakHandlers();
  try {
    steps();
    return 0;
  } catch (const UsageError& error) {
    report("seqlin: " + error.message + "\r\n" + usageText());
  } catch (const Failure& failure) {
    report("seqlin: " + failure.message + "\r\n");
  } catch (const std::bad_alloc&) {
    report("seqlin: Nicht gen\x81gend Arbeitsspeicher.\r\n");
  } catch (const Interrupted&) {
    host::endByInterrupt();
  }
  return 1;
}

} // namespace seqlin
