#include "seqlin/text_output.h"

#include "common/host/file.h"

namespace seqlin {

namespace {
constexpr std::size_t kOutputBlockSize = std::size_t{1} << 20;
}

TextOutput::TextOutput()
    : writer_(host::standardOutput(), kOutputBlockSize, "Fehler beim Schreiben der Ausgabe") {}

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
