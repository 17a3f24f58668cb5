#include "seqlin/actions.h"

#include "seqlin/failure.h"
#include "seqlin/sort_input.h"

#include "common/host/file.h"
#include "common/host/machine.h"

#include <string>

namespace seqlin {

namespace {

constexpr const char* kWriteAction = "Fehler beim Schreiben der Ausgabe";

void writeText(const std::string& text) {
  if (host::HostError error = host::writeAll(host::standardOutput(), text);
      error != host::HostError::None)
    fail(kWriteAction, error);
}

// A standard handle closed at the start would be taken by the next file
// opened, such as a temporary file. A closed standard error gets the null
// device, which swallows what it is given; a closed input or output ends
// the program with its reason.
void checkStandardHandles(bool readsInput) {
  if (!host::isHandleOpen(host::standardOutput()))
    fail(kWriteAction, "Die Ausgabe ist geschlossen");
  if (readsInput && !host::isHandleOpen(host::standardInput()))
    fail("Fehler beim Lesen der Eingabe", "Die Eingabe ist geschlossen");
  // With the handles before it open, the null device takes the number of
  // standard error.
  if (readsInput && !host::isHandleOpen(host::standardError())) {
    host::FileHandle null;
    if (host::openNullDevice(host::Access::Write, null) == host::HostError::None)
      static_cast<void>(null.release()); // it stays open as standard error
  }
}

} // namespace

void performAction(const Options& options) {
  checkStandardHandles(options.action == Options::Action::Sort);
  switch (options.action) {
  case Options::Action::Help:
    writeText(usageText());
    break;
  case Options::Action::Version:
    writeText(versionText());
    break;
  case Options::Action::Sort:
    sortInput(options);
    break;
  }
}

} // namespace seqlin
