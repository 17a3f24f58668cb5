#include "doscmd/command_line.h"

namespace doscmd {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isRedirection(char c) {
  return c == '<' || c == '>';
}

// The first '|' or '&' outside quotes makes the whole line an error, so that
// no part of a line meant as a pipeline or a sequence runs.
SyntaxError operatorError(std::string_view line) {
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && c == '|')
      return SyntaxError::Pipe;
    else if (!quoted && c == '&')
      return SyntaxError::Chain;
  }
  return SyntaxError::None;
}

void skipBlanks(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && isBlank(line[pos]))
    ++pos;
}

// One word from `pos` on: it ends at a blank, a tab or a redirection outside
// quotes.
std::string readWord(std::string_view line, std::size_t& pos) {
  std::string word;
  bool quoted = false;
  for (; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (isBlank(c) || isRedirection(c)))
      break;
    else
      word += c;
  }
  return word;
}

RedirectionKind readOperator(std::string_view line, std::size_t& pos) {
  if (line[pos++] == '<')
    return RedirectionKind::Input;
  if (pos < line.size() && line[pos] == '>') {
    ++pos;
    return RedirectionKind::Append;
  }
  return RedirectionKind::Output;
}

} // namespace

ParsedCommand parseCommandLine(std::string_view line) {
  ParsedCommand command;
  command.error = operatorError(line);
  if (command.error != SyntaxError::None)
    return command;
  std::size_t pos = 0;
  for (skipBlanks(line, pos); pos < line.size(); skipBlanks(line, pos)) {
    if (!isRedirection(line[pos])) {
      command.words.push_back(readWord(line, pos));
      continue;
    }
    RedirectionKind kind = readOperator(line, pos);
    skipBlanks(line, pos);
    std::string target = readWord(line, pos);
    if (target.empty())
      return ParsedCommand{{}, {}, SyntaxError::MissingTarget};
    command.redirections.push_back({kind, std::move(target)});
  }
  return command;
}

} // namespace doscmd
