#include "logsan/report_file.h"

#include "common/channels.h"
#include "common/file_name.h"
#include "common/host/attributes.h"
#include "common/host/file.h"
#include "common/host/path.h"
#include "common/host_error_text.h"
#include "common/work_files.h"

namespace logsan {

namespace {

constexpr int kChannel = 6;
// Looks at the name before the run leaves it to a new file.
constexpr int kTries = 3;

// The report file as it is, when it is the user's own: narrowed on its
// handle to what the log gives, while no other handle of it is open. A
// second look at a moment when none is open shows that no open that began
// while it gave more got through. Busy when another handle is open.
host::Result<host::FileHandle> narrowInPlace(const std::string& path, const host::FileId& id,
                                             host::NativeHandle log) {
  host::Result<host::FileHandle> report = rt::openAsFound(path, host::Access::ReadWrite, id);
  if (!report)
    return report;
  host::NativeHandle file = report->native();
  RETURN_IF_ERROR(host::whileAlone(file, [&] { return host::limitAccess(log, file); }));
  RETURN_IF_ERROR(host::whileAlone(file, [] { return host::Result<void>(); }));
  return report;
}

// Makes the report file the run's own for the log `logName`: in place, or
// a new file of the run's own that holds the old one's bytes.
bool takeReportFile(const std::string& logName, host::FileHandle& out, std::string& cause) {
  host::Result<host::FileHandle> log =
      host::openExisting(rt::hostFileName(logName), host::Access::Read);
  if (!log) {
    cause = rt::hostErrorText(log.error());
    return false;
  }
  std::string path = rt::hostFileName(rt::kReportFile);
  for (int tries = 0; tries < kTries; ++tries) {
    host::Result<host::EntryFacts> found = host::factsAt(path);
    if (!found) {
      cause = rt::hostErrorText(found.error());
      return false;
    }
    if (found->kind != host::EntryKind::Regular || !found->own)
      break;
    // Held open elsewhere, or not to be narrowed or written in place (a
    // read-only file of the user's own): a new file takes its place.
    host::Result<host::FileHandle> narrowed = narrowInPlace(path, found->id, log->native());
    if (narrowed) {
      out = std::move(*narrowed);
      return true;
    }
    if (!narrowed.failedWith(host::ErrorKind::Replaced))
      break;
  }
  rt::WorkFile made;
  if (!rt::makeWorkFile(rt::kReportFile, {.model = log->native(), .oldBytes = rt::OldBytes::Kept},
                        made, cause))
    return false;
  out = std::move(made.file);
  return true;
}

} // namespace

ReportFile::ReportFile(const std::string& logName)
    : logName_(logName), head_("Datei: " + host::nameInTextCodePage(logName) + "\r\nZeile ") {}

void ReportFile::add(rt::Counter number, std::string_view line, rt::Place place) {
  if (!open_) {
    if (!withheld_.empty())
      return;
    host::FileHandle report;
    std::string cause;
    if (!takeReportFile(logName_, report, cause)) {
      withheld_ = std::string(rt::kReportFile) + ": " + cause;
      rt::printText(rt::kConsole,
                    "Keine Eintr\x84ge f\x81r " + logName_ + " in " + std::string(rt::kReportFile) +
                        " (" + cause + ").",
                    true);
      return;
    }
    rt::openChannelOn("A", kChannel, rt::kReportFile, std::move(report), place);
    open_ = true;
  }
  record_.assign(head_);
  rt::appendDigitsForm(record_, number);
  record_ += " ist im Datum kleiner als der Vorg\x84nger.\r\nZeile: ";
  record_ += line;
  rt::printText(kChannel, record_, true);
}

void ReportFile::close() {
  if (open_)
    rt::closeChannels({kChannel});
  open_ = false;
}

} // namespace logsan
