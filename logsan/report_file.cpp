#include "logsan/report_file.h"

#include "common/channels.h"
#include "common/host/path.h"
#include "common/work_files.h"

namespace logsan {

namespace {
constexpr int kChannel = 6;
constexpr const char* kFile = "logsan.err";
} // namespace

ReportFile::ReportFile(const std::string& logName)
    : logName_(logName), head_("Datei: " + host::nameInTextCodePage(logName) + "\r\nZeile ") {}

void ReportFile::add(rt::Counter number, std::string_view line, rt::Place place) {
  if (!open_) {
    rt::openChannel("A", kChannel, kFile, place);
    open_ = true;
    // The records hold the log's lines: before the first of them is
    // written, the file gives no one access that the log does not give.
    if (!rt::limitAccessTo(kFile, logName_))
      rt::raiseError(rt::kPathFileAccessError, place);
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
