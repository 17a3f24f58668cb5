#pragma once

// How a program ends before its steps are done: a fatal end, or a break.
// Both are exceptions that unwind to the program's frame (rt::runTool in
// common/tool_frame.h, and inside it rt::runProgram in common/program.h),
// so that every destructor below the frame runs on the way: files close
// with their data, threads are joined, a held log goes back. No step
// catches them, and nothing below the frames ends the process.

#include "common/host/signals.h"
#include "common/run_error.h"

#include <exception>
#include <string>
#include <string_view>

namespace rt {

// A program's fatal end. Either a run-time error: its number and the place
// of the call that failed, which the frame of logsan and linedrop shows as
// the fatal-error report, and what the failure is about, for the line on
// standard error beside it. Or a tool's fault: the line that goes to
// standard error (code page 850, without its line end; empty when the
// frame's end says why itself), the usage text after it (whole lines, each
// ending with CR LF) where there is one, and the exit status.
class FatalEnd : public std::exception {
public:
  FatalEnd(int number, Place place, ErrorDetail detail = {});
  FatalEnd(std::string line, int status, std::string usage = {});

  // A run-time error, with its report.
  bool isReport() const { return number_ != 0; }
  int number() const { return number_; }
  const Place& place() const { return place_; }
  const ErrorDetail& detail() const { return detail_; }
  // A tool's fault.
  const std::string& line() const { return line_; }
  const std::string& usage() const { return usage_; }
  int status() const { return status_; }

  // The error's message, or the line.
  const char* what() const noexcept override;

private:
  int number_ = 0;
  Place place_;
  ErrorDetail detail_;
  std::string line_;
  std::string usage_;
  int status_ = 0;
};

// A break request, taken at a break check: the program ends by the
// request's signal once its frame has closed what it holds and shown what
// a break shows.
class BreakEnd : public std::exception {
public:
  explicit BreakEnd(host::BreakSignal signal) : signal_(signal) {}
  host::BreakSignal signal() const { return signal_; }
  const char* what() const noexcept override;

private:
  host::BreakSignal signal_;
};

// The line on standard error beside the report of run-time error `number`:
// `programPrefix` ("logsan: "), the file that the failure concerns where
// there is one, and its cause, or else the error's message.
std::string causeLine(std::string_view programPrefix, int number, const ErrorDetail& detail);

// Throws the BreakEnd of a pending break request; otherwise returns at
// once. The break check of seqlin and doscmd, whose frame only ends them
// by the signal; logsan and linedrop have rt::checkBreak.
void raiseBreakIfRequested();

} // namespace rt
