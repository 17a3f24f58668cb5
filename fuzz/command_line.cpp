// doscmd's parser of one command line. Any line gives either an error with
// nothing to run, or words and redirections whose text comes from the line,
// one redirection for each '<', '>' or '>>' outside quotes, and which the
// same command written anew, in any spacing and quoting and with its
// redirections anywhere, gives again. A '|' or '&' outside quotes, or an
// operator without a file name, makes any line an error.

#include "fuzz/fuzz_support.h"

#include "doscmd/command_line.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace {

using doscmd::ParsedCommand;
using doscmd::RedirectionKind;
using doscmd::SyntaxError;

bool endsOutsideQuotes(std::string_view line) {
  return std::count(line.begin(), line.end(), '"') % 2 == 0;
}

// What the line holds outside quotes: redirection operators ('<', '>' or
// '>>' each), and the bytes that are text of a word or a file name, neither
// a quote nor a blank, a tab or an operator outside quotes.
struct LineScan {
  std::size_t operators = 0;
  std::size_t textBytes = 0;
};

LineScan scan(std::string_view line) {
  LineScan result;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted || (c != ' ' && c != '\t' && c != '<' && c != '>')) {
      ++result.textBytes;
    } else if (c != ' ' && c != '\t') {
      ++result.operators;
      if (c == '>' && i + 1 < line.size() && line[i + 1] == '>')
        ++i;
    }
  }
  return result;
}

// The text as one word or file name: bare when it may stand so, or else in
// quotes.
std::string rendered(const std::string& text, bool quote) {
  if (!quote && !text.empty() && text.find_first_of(" \t<>|&\"") == std::string::npos)
    return text;
  return '"' + text + '"';
}

// A line of the same command, in the spacing, quoting and order that
// `provider` picks: the words keep their order, and so do the redirections.
std::string rewritten(const ParsedCommand& command, FuzzedDataProvider& provider) {
  std::string line = provider.PickValueInArray({"", " ", "\t "});
  std::size_t word = 0;
  std::size_t redirection = 0;
  while (word < command.words.size() || redirection < command.redirections.size()) {
    bool next = redirection < command.redirections.size() &&
                (word == command.words.size() || provider.ConsumeBool());
    std::string gap = provider.PickValueInArray({" ", "\t", "  ", ""});
    if (!next) {
      // A word needs a blank before it, or it joins the text before.
      if (word != 0 || redirection != 0)
        line += gap.empty() ? " " : gap;
      line += rendered(command.words[word++], provider.ConsumeBool());
      continue;
    }
    line += gap;
    const auto& [kind, target] = command.redirections[redirection++];
    line += kind == RedirectionKind::Input ? "<" : kind == RedirectionKind::Output ? ">" : ">>";
    line += provider.PickValueInArray({"", " "});
    line += rendered(target, provider.ConsumeBool());
  }
  return line + provider.PickValueInArray({"", " "});
}

void checkInvariants(std::string_view line, const ParsedCommand& command) {
  if (command.error != SyntaxError::None) {
    FUZZ_CHECK(command.words.empty() && command.redirections.empty());
    if (command.error == SyntaxError::Pipe)
      FUZZ_CHECK(line.find('|') != std::string_view::npos);
    if (command.error == SyntaxError::Chain)
      FUZZ_CHECK(line.find('&') != std::string_view::npos);
    if (command.error == SyntaxError::MissingTarget)
      FUZZ_CHECK(scan(line).operators > 0);
    return;
  }
  // Every byte of text is in exactly one word or file name; a '|' or '&'
  // can only be such text, in quotes.
  LineScan expected = scan(line);
  FUZZ_CHECK(command.redirections.size() == expected.operators);
  std::size_t textBytes = 0;
  for (const auto& word : command.words)
    textBytes += word.size();
  for (const auto& redirection : command.redirections)
    textBytes += redirection.target.size();
  FUZZ_CHECK(textBytes == expected.textBytes);
  std::string unquoted(line);
  std::erase(unquoted, '"');
  auto fromLine = [&](const std::string& text) {
    return text.find('"') == std::string::npos && unquoted.find(text) != std::string::npos;
  };
  FUZZ_CHECK(std::all_of(command.words.begin(), command.words.end(), fromLine));
  for (const auto& redirection : command.redirections)
    FUZZ_CHECK(!redirection.target.empty() && fromLine(redirection.target));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::string line = provider.ConsumeRandomLengthString(200);
  ParsedCommand command = doscmd::parseCommandLine(line);
  checkInvariants(line, command);

  // Whatever comes before, a pipe, a chain or a lone operator at the end
  // runs nothing.
  if (endsOutsideQuotes(line)) {
    for (const char* tail : {"|", " | x", "&", "& x"}) {
      SyntaxError error = doscmd::parseCommandLine(line + tail).error;
      FUZZ_CHECK(error == SyntaxError::Pipe || error == SyntaxError::Chain);
    }
    for (const char* tail : {">", " >> ", "<\t"}) {
      SyntaxError error = doscmd::parseCommandLine(line + tail).error;
      FUZZ_CHECK(error != SyntaxError::None);
      if (command.error != SyntaxError::Pipe && command.error != SyntaxError::Chain)
        FUZZ_CHECK(error == SyntaxError::MissingTarget);
    }
  }
  if (command.error == SyntaxError::None) {
    std::string again = rewritten(command, provider);
    FUZZ_CHECK(doscmd::parseCommandLine(again) == command);
  }
  return 0;
}
