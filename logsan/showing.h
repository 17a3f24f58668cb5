#pragma once

// What the check of the logs shows. On the console: each checked log's name,
// and for each regression a line "new < previous", with its record in
// logsan.err when the run keeps its files; as JSON Lines on standard output
// instead: an object for each regression and one for each log. Every line
// that says a listed name or a log was skipped comes from skipped().

#include "logsan/order_check.h"
#include "logsan/report_file.h"

#include "common/handle_writer.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace logsan {

class Showing final : public FindingsView {
public:
  enum class Form { Console, Json };
  // Whether each regression is also recorded in logsan.err.
  enum class Records { Kept, None };

  Showing(Form form, Records records);
  Showing(const Showing&) = delete;
  Showing& operator=(const Showing&) = delete;

  bool isJson() const { return form_ == Form::Json; }

  // A listed name or a log that is not checked, and why.
  void skipped(const std::string& name, std::string_view why);
  // The file `kept` that keeps the original of the log `name` beside it,
  // from a repair that was refused: named at every run until a person
  // moves it.
  void keptOriginal(const std::string& name, const std::string& kept);
  // The name that sorts last: it is never checked, since it is the log still
  // being written. Only the JSON form says so.
  void lastNotChecked(const std::string& name);
  // Writes out what is gathered for standard output.
  void finish();
  // Why the records of the log checked last are not in logsan.err, where
  // the file could not be made the run's own; empty when they are.
  const std::string& reportWithheld() const { return withheld_; }

  void begin(const std::string& name) override;
  void regression(const std::string& name, std::uint64_t line, std::string_view text,
                  const Stamp& previous) override;
  void end(const std::string& name, const LogCount& count, bool lineFeedEnds) override;
  void failed(const std::string& name, std::string_view why, bool opened,
              const LogCount& count) override;
  void breakPoint() override;
  void waiting() override;

private:
  // Closes the report file of the log being checked, and notes whether it
  // took the log's records.
  void closeReport();
  // One JSON object: its members, then its line end.
  void writeObject(std::string_view members);
  void writeOut();
  [[noreturn]] static void outputFailed(const host::Error& error);

  Form form_;
  Records records_;
  std::optional<ReportFile> report_; // of the log being checked
  std::string withheld_;             // why its records were not written
  std::string shown_;                // the text being shown, reused
  rt::HandleWriter json_;
  std::chrono::steady_clock::time_point lastWrite_;
  int sinceClock_ = 0; // objects since the clock was last looked at
};

} // namespace logsan
