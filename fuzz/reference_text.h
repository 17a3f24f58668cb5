#pragma once

// The tools' text rules written out plainly, a byte at a time, for the fuzz
// targets to hold the fast code against: how a file becomes lines, the byte
// order of strings, and a line's pieces between CR LF.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// An input channel of the run-time. CR ends a line, and an LF right after
// it belongs to the line end; an LF is part of the line, and so is the one
// CR that comes right after an LF or a run of LFs; NUL is dropped; Ctrl-Z
// ends the line and the input; so does the end of the file.
class ReferenceReader {
public:
  explicit ReferenceReader(std::string_view bytes) : bytes_(bytes) {}

  // True when no line is left; a Ctrl-Z next ends the input.
  bool atEnd() {
    if (!exhausted_ && pos_ < bytes_.size() && bytes_[pos_] == '\x1a')
      endAtMark(pos_);
    return exhausted_ || pos_ == bytes_.size();
  }

  // The next line; only when atEnd() is false.
  std::string readLine() {
    std::string line;
    bool afterLineFeed = false;
    for (;;) {
      if (pos_ == bytes_.size()) {
        exhausted_ = true;
        return line;
      }
      char c = bytes_[pos_++];
      if (c == '\r' && !afterLineFeed) {
        if (pos_ < bytes_.size() && bytes_[pos_] == '\n')
          ++pos_;
        else if (pos_ < bytes_.size() && bytes_[pos_] == '\x1a')
          endAtMark(pos_);
        return line;
      }
      if (c == '\x1a') {
        endAtMark(pos_ - 1);
        return line;
      }
      if (c != '\0')
        line += c;
      afterLineFeed = c == '\n';
    }
  }

  // Where the Ctrl-Z lies that ended the input, if one did.
  std::optional<std::size_t> endMark() const { return endMark_; }

private:
  void endAtMark(std::size_t at) {
    exhausted_ = true;
    endMark_ = at;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool exhausted_ = false;
  std::optional<std::size_t> endMark_;
};

inline std::vector<std::string> referenceLines(std::string_view bytes) {
  ReferenceReader reader(bytes);
  std::vector<std::string> lines;
  while (!reader.atEnd())
    lines.push_back(reader.readLine());
  return lines;
}

// Byte order: bytes as unsigned values, and a string before every longer
// string that it begins.
inline bool byteLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The lines as the tools write them, each followed by CR LF.
inline std::string crlfJoined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line + "\r\n";
  return text;
}

// The pieces of the lines between CR LF, sorted: equal for the same pieces
// in any order.
inline std::vector<std::string> sortedPieces(const std::vector<std::string>& lines) {
  std::vector<std::string> pieces;
  for (const auto& line : lines) {
    std::size_t start = 0;
    for (std::size_t crlf; (crlf = line.find("\r\n", start)) != std::string::npos; start = crlf + 2)
      pieces.push_back(line.substr(start, crlf - start));
    pieces.push_back(line.substr(start));
  }
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

} // namespace fuzz
