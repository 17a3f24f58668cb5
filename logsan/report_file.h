#pragma once

// The report file logsan.err: three lines for every time stamp of a log file
// that goes backwards. The file grows over all runs and holds lines of every
// log that went backwards, so before the first record of a log it is made
// the run's own and given no access that the log does not give; nobody may
// go on reading it through a handle opened while it gave more. It is then
// opened for appending and stays open, written in blocks, until the check of
// that file ends. Its bytes are those of one open, append and close per
// record: no record holds a Ctrl-Z that the next open would write over,
// since no line holds one and a file whose name holds one cannot be opened.

#include "common/number_text.h"
#include "common/run_error.h"

#include <string>
#include <string_view>

namespace logsan {

class ReportFile {
public:
  explicit ReportFile(const std::string& logName);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // The record of line `number` of the log file, whose text is `line`.
  // When the file cannot be made the run's own, one console line says so
  // and no record of this log is written.
  void add(rt::Counter number, std::string_view line, rt::Place place = rt::Place::current());
  // Writes out what the file holds and closes it.
  void close();
  // Why the records of the log were not written, empty when they were.
  const std::string& withheld() const { return withheld_; }

private:
  std::string logName_;
  std::string head_;   // the record's first line and the start of its second
  std::string record_; // reused for every record
  std::string withheld_;
  bool open_ = false;
};

} // namespace logsan
