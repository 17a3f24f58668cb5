#pragma once

// Input whose lines end in LF alone, as text made on POSIX hosts is: the
// line rules read it as one line, or as a few lines that each hold LFs. The
// tools say so in one line on standard error, "PROGRAM: NAME: " and
// kLineFeedEndsText, and read the input as the rules say all the same.

#include <string_view>

namespace rt {

inline constexpr std::string_view kLineFeedEndsText =
    "Zeilenenden LF statt CR LF, als eine Zeile gelesen";

// Watches the lines of one input, as the line rules give them, for the mark
// of LF line ends: there is a line, every line holds an LF, and no line
// holds or ends in CR LF. The first line without an LF ends the watch, so
// that an input of common lines costs one look at its first line.
class LineFeedEnds {
public:
  bool watching() const { return watching_; }

  // A line as read, without its line end.
  void see(std::string_view line) {
    if (!watching_)
      return;
    watching_ =
        line.find('\n') != std::string_view::npos && line.find("\r\n") == std::string_view::npos;
    seen_ = true;
  }
  // A line that ends in CR LF and holds none of the bytes that need a rule.
  void seeCommonLine() { watching_ = false; }

  // True when the input's lines ended in LF alone. `ruledCrLf`: the
  // reader ended a line that needed a rule in CR LF
  // (LineReader::ruledLineEndedInCrLf).
  bool found(bool ruledCrLf) const { return watching_ && seen_ && !ruledCrLf; }

private:
  bool watching_ = true;
  bool seen_ = false;
};

} // namespace rt
