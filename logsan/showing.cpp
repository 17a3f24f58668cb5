/*
 * Turns the findings of a log check into console text or JSON Lines, in the form fixed at
 * construction. begin() comes first for each log, because it sets up the report that regression()
 * adds to; end() or failed() then closes that report and keeps its reason for withheld records.
 * JSON objects pass through writeObject() into the buffer of json_, which writeOut() empties after
 * a log's closing object, when the latency has run out, and in finish(). shown_ is scratch text
 * shared by regression() and writeObject(), so its content does not outlive an object.
 */
#include "logsan/showing.h"

#include "logsan/json_text.h"

#include "common/channels.h"
#include "common/console.h"
#include "common/host/path.h"
#include "common/host_error_text.h"
#include "common/line_feed_ends.h"
#include "common/program.h"
#include "common/tool_frame.h"

namespace logsan {

namespace {

using rt::kConsole;

// JSON Lines go to standard output in blocks of this size, and at least
// this often while the check goes on.
constexpr std::size_t kJsonBlock = 64 * 1024;
constexpr std::chrono::milliseconds kJsonLatency{100};
// Objects between two looks at the clock, so that a burst of regressions does not read it for each
// one.
constexpr int kObjectsPerClock = 64;

// The line on standard error that names a log and what is wrong with it.
void reportLine(const std::string& name, std::string_view why) {
  rt::reportToolLine("logsan: " + host::nameInTextCodePage(name) + ": " + std::string(why));
}

// The members that every object about a log begins with.
std::string logMembers(const std::string& name) {
  std::string members;
  json::appendMember(members, "type", "log");
  json::appendMember(members, "file", host::nameInTextCodePage(name));
  return members;
}

} // namespace

Showing::Showing(Form form, Records records)
    : form_(form), records_(records), json_(host::standardOutput(), kJsonBlock),
      lastWrite_(std::chrono::steady_clock::now()) {}

// Flushes what is left when the run ends without finish(). A failure is dropped here, since
// outputFailed() does not return and a destructor has to.
Showing::~Showing() {
  if (isJson())
    static_cast<void>(json_.flush());
}

void Showing::skipped(const std::string& name, std::string_view why) {
  if (isJson()) {
    std::string members = logMembers(name);
    json::appendMember(members, "skipped", why);
    writeObject(members);
    return;
  }
  // Ends the line that begin() leaves open after the log's name.
  rt::printText(kConsole, "", rt::LineEnd::Yes);
  // The literal is split because "b" and "e" are hex digits: unsplit, the escape \x81 would take
  // them in.
  rt::console().notice(host::nameInTextCodePage(name) + " \x81" + "bergangen (" + std::string(why) +
                       ").");
}

void Showing::keptOriginal(const std::string& name, const std::string& kept) {
  if (isJson()) {
    std::string members;
    json::appendMember(members, "type", "original");
    json::appendMember(members, "file", host::nameInTextCodePage(name));
    json::appendMember(members, "kept", host::nameInTextCodePage(kept));
    writeObject(members);
    return;
  }
  rt::console().notice(host::nameInTextCodePage(name) +
                       ": Das Original einer fr\x81heren Reparatur steht in " +
                       host::nameInTextCodePage(kept) + ".");
}

void Showing::lastNotChecked(const std::string& name) {
  if (isJson() && !rt::console().isQuiet()) {
    std::string members = logMembers(name);
    json::appendFlag(members, "last");
    writeObject(members);
  }
}

void Showing::begin(const std::string& name) {
  if (!isJson())
    rt::printText(kConsole, host::nameInTextCodePage(name) + " ", rt::LineEnd::No);
  // closeReport() leaves withheld_ alone when there is no report, so an earlier log's reason has
  // to go here.
  withheld_.clear();
  // This creates no file yet: ReportFile opens logsan.err at its first add(), so a log without
  // regressions leaves it untouched.
  if (records_ == Records::Kept)
    report_.emplace(name);
}

void Showing::regression(const std::string& name, std::uint64_t line, std::string_view text,
                         const Stamp& previous) {
  if (isJson()) {
    std::string members;
    json::appendMember(members, "type", "regression");
    json::appendMember(members, "file", host::nameInTextCodePage(name));
    json::appendMember(members, "line", line);
    json::appendMember(members, "stamp", text.substr(0, kStampLength));
    shown_.clear();
    previous.appendTo(shown_);
    // Copies the text into members before writeObject() overwrites shown_.
    json::appendMember(members, "previous", shown_);
    writeObject(members);
  } else {
    rt::printText(kConsole, "", rt::LineEnd::Yes);
    shown_.assign(text.substr(0, kStampLength));
    shown_ += " < ";
    previous.appendTo(shown_);
    rt::printText(kConsole, shown_, rt::LineEnd::Yes);
  }
  // Both forms record the regression, with the whole line and not just its stamp.
  if (report_)
    report_->add(static_cast<rt::Counter>(line), text);
}

void Showing::end(const std::string& name, const LogCount& count, bool lineFeedEnds) {
  closeReport();
  // A quiet run says nothing of a log that needs nothing.
  bool needsNothing = count.regressions == 0 && !lineFeedEnds;
  if (isJson() && !(needsNothing && rt::console().isQuiet())) {
    std::string members = logMembers(name);
    json::appendMember(members, "lines", count.lines);
    json::appendMember(members, "regressions", count.regressions);
    if (lineFeedEnds)
      json::appendFlag(members, "lfOnly");
    writeObject(members);
    // A reader of the output gets the finished log now, not when the block fills.
    writeOut();
  }
  if (lineFeedEnds)
    reportLine(name, rt::kLineFeedEndsText);
}

void Showing::failed(const std::string& name, std::string_view why, LogOpened opened,
                     const LogCount& count) {
  closeReport();
  if (isJson() && opened == LogOpened::Yes) {
    std::string members = logMembers(name);
    json::appendMember(members, "lines", count.lines);
    json::appendMember(members, "regressions", count.regressions);
    json::appendMember(members, "skipped", why);
    writeObject(members);
  } else {
    skipped(name, why);
  }
  reportLine(name, why);
}

void Showing::closeReport() {
  if (!report_)
    return;
  report_->close();
  // Taken before reset() destroys the string that withheld() refers to.
  withheld_ = report_->withheld();
  report_.reset();
}

void Showing::breakPoint() {
  rt::checkBreak();
}

void Showing::waiting() {
  rt::console().flushIfDue();
  // Looks at the clock at every call, since writeObject() does so only at each 64th object: three
  // objects followed by a pause would otherwise stay in the buffer.
  if (isJson() && std::chrono::steady_clock::now() - lastWrite_ >= kJsonLatency)
    writeOut();
  breakPoint();
}

// Unlike the destructor, this raises an error when the last bytes cannot be written.
void Showing::finish() {
  if (isJson())
    writeOut();
}

// `members` must not view shown_, which is overwritten before `members` is read.
void Showing::writeObject(std::string_view members) {
  shown_.assign("{");
  shown_ += members;
  shown_ += "}\n";
  if (host::Result<void> written = json_.write(shown_); !written)
    outputFailed(written.error());
  // Objects 1 to 63 only count; the 64th resets the count and writes out if 100 ms have passed
  // since lastWrite_.
  if (++sinceClock_ >= kObjectsPerClock) {
    sinceClock_ = 0;
    if (std::chrono::steady_clock::now() - lastWrite_ >= kJsonLatency)
      writeOut();
  }
}

void Showing::writeOut() {
  lastWrite_ = std::chrono::steady_clock::now();
  if (host::Result<void> written = json_.flush(); !written)
    outputFailed(written.error());
}

// Standard output that cannot take the JSON Lines ends the run: what they
// say would be lost.
void Showing::outputFailed(const host::Error& error) {
  // A full disk keeps its own error code; every other failure becomes a device error, with the
  // host's text in the message.
  rt::raiseError(error == host::ErrorKind::DiskFull ? rt::kDiskFull : rt::kDeviceIoError,
                 rt::Place::current(),
                 {"", "Standardausgabe nicht schreibbar (" + rt::hostErrorText(error) + ")."});
}

} // namespace logsan
