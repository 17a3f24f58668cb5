#pragma once

// The report file logsan.err: three lines for every time stamp of a log file
// that goes backwards. The file is opened for appending at the first record
// of a log file and stays open, written in blocks, until the check of that
// file ends. Its bytes are those of one open, append and close per record:
// no record holds a Ctrl-Z that the next open would write over, since no
// line holds one and a file whose name holds one cannot be opened.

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
  void add(rt::Counter number, std::string_view line, rt::Place place = rt::Place::current());
  // Writes out what the file holds and closes it.
  void close();

private:
  std::string logName_;
  std::string head_;   // the record's first line and the start of its second
  std::string record_; // reused for every record
  bool open_ = false;
};

} // namespace logsan
