#include "seqlin/text_output.h"

#include "common/host/file.h"

namespace seqlin {

TextOutput::TextOutput(std::size_t bufferSize, rt::ProgressLine* progress)
    : writer_(host::standardOutput(), bufferSize, "Fehler beim Schreiben der Ausgabe", progress) {}

void TextOutput::reserve(std::uint64_t bytes) {
  // A pipe or a terminal has no position; the host sets room aside for
  // nothing but a file.
  if (bytes == 0)
    return;
  if (host::Result<std::int64_t> position = host::positionOf(host::standardOutput()))
    host::reserveSpace(host::standardOutput(), *position + static_cast<std::int64_t>(bytes));
}

void TextOutput::put(std::string_view line) {
  if (char* to = writer_.room(textLineSize(line.size()))) {
    putTextLine(to, line);
    return;
  }
  writer_.write(line);
  writer_.write("\r\n");
}

void TextOutput::finish() {
  writer_.flush();
}

} // namespace seqlin
