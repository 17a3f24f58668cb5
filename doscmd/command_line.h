#pragma once

// The parser of one command line. It only splits text: it opens no file and
// starts nothing, so every line can be judged before anything happens.

#include <string>
#include <string_view>
#include <vector>

namespace doscmd {

enum class RedirectionKind { Input, Output, Append };

struct Redirection {
  RedirectionKind kind;
  std::string target; // quotes removed; never empty
  bool operator==(const Redirection&) const = default;
};

enum class SyntaxError {
  None,
  Pipe,          // a '|' outside quotes
  Chain,         // a '&' outside quotes
  MissingTarget, // '<', '>' or '>>' without a file name
};

struct [[nodiscard]] ParsedCommand {
  std::vector<std::string> words;        // quotes removed
  std::vector<Redirection> redirections; // in the order of the line
  SyntaxError error = SyntaxError::None; // when set, the rest is empty
  bool operator==(const ParsedCommand&) const = default;
};

// Words are separated by blanks and tabs; double quotes group a word and are
// removed, and an unclosed quote runs to the end of the line. Redirections
// may stand anywhere, with or without blanks around them. Every other
// character is plain text of a word.
ParsedCommand parseCommandLine(std::string_view line);

} // namespace doscmd
