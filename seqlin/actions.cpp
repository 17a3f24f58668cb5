#include "seqlin/actions.h"

#include "seqlin/failure.h"
#include "seqlin/sort_input.h"

#include "common/host/file.h"
#include "common/host/machine.h"
#include "common/tool_frame.h"

#include <algorithm>
#include <string>

namespace seqlin {

namespace {

constexpr const char* kWriteAction = "Fehler beim Schreiben der Ausgabe";

void writeText(const std::string& text) {
  if (host::Result<void> written = rt::writeToolText(host::standardOutput(), text); !written)
    fail(kWriteAction, written.error());
}

// A standard handle closed at the start would be taken by the next file
// opened, such as a temporary file. A closed standard error gets the null
// device, which swallows what it is given; a closed output, or a closed
// input that is to be read, ends the program with its reason.
void checkStandardHandles(const Options& options) {
  if (!host::isHandleOpen(host::standardOutput()))
    fail(kWriteAction, "Die Ausgabe ist geschlossen");
  if (options.action != Options::Action::Sort)
    return;
  bool readsInput =
      options.inputs.empty() ||
      std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end();
  bool inputOpen = host::isHandleOpen(host::standardInput());
  if (readsInput && !inputOpen)
    fail("Fehler beim Lesen der Eingabe", "Die Eingabe ist geschlossen");
  // With the handles before it open, the null device takes the number of
  // standard error.
  if (inputOpen && !host::isHandleOpen(host::standardError())) {
    if (host::Result<host::FileHandle> null = host::openNullDevice(host::Access::Write))
      static_cast<void>(null->release()); // it stays open as standard error
  }
}

} // namespace

void performAction(const Options& options) {
  checkStandardHandles(options);
  switch (options.action) {
  case Options::Action::Help:
    writeText(usageText());
    break;
  case Options::Action::Version:
    writeText(versionText());
    break;
  case Options::Action::Sort:
    // Before the first thread starts: under a limit on the address space,
    // a pool of the allocator for each thread would take more of it than
    // the budget leaves. Without one, the threads allocate faster from
    // pools of their own.
    if (host::memoryLimits().addressSpace != 0)
      host::shareAllocatorPool();
    sortInput(options);
    break;
  }
}

} // namespace seqlin
