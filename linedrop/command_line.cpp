// The first stage of linedrop: banner, the file name from the command tail,
// the staging copy into the work file, and the usage text.

#include "linedrop/banner.h"
#include "linedrop/linedrop.h"

#include "common/channels.h"
#include "common/command.h"
#include "common/host/process.h"
#include "common/letter_case.h"
#include "common/program.h"
#include "common/tool_frame.h"
#include "common/work_files.h"

#include <algorithm>

namespace linedrop {

namespace {
constexpr char kQuote = '"';
}

std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::string nameFromTail(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ')
    ++start;
  tail.remove_prefix(start);
  return std::string(tail.substr(0, tail.find_first_of(std::string_view("\0\r", 2))));
}

std::string shownName(std::string name) {
  for (char& c : name)
    c = rt::upperLetter(c);
  return name;
}

std::string enclosedName(std::string name) {
  std::size_t end = name.find_last_not_of(' ');
  name.erase(end == std::string::npos ? 0 : end + 1);
  name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
  // Trimmed, a name differs from a string of as many blanks exactly when it
  // is not empty.
  if (name.empty())
    return name;
  if (name.front() != kQuote)
    name.insert(name.begin(), kQuote);
  if (name.back() != kQuote)
    name.push_back(kQuote);
  return name;
}

bool isSafeToCopy(std::string_view enclosed) {
  return std::count(enclosed.begin(), enclosed.end(), kQuote) == 2 && enclosed.front() == kQuote &&
         enclosed.back() == kQuote && enclosed.find_first_of("<>|") == std::string_view::npos;
}

namespace {

// One step of the run, and the break check that follows every step.
template <typename Step> void step(Step&& perform) {
  perform();
  rt::checkBreak();
}

void printUsage() {
  for (std::string_view line : {"", "Keinen Dateinamen gefunden.", "Syntax: linedrop.exe Dateiname",
                                "Dateiname ohne Blanks."})
    step([&] { rt::printText(rt::kConsole, line, rt::LineEnd::Yes); });
}

// The work file that the copy fills holds the named file's lines: a new
// file of the run's own, which no one may read who may not read that
// file. A file that cannot be opened is left to the copy, which fails.
void makeStagingFile(const std::string& typed) {
  // The file stays at its name for the copy to fill.
  if (host::Result<host::FileHandle> model = rt::openModel(typed))
    rt::workFileOrRaise(rt::kStagingCopy,
                        rt::makeWorkFile(rt::kStagingCopy, {.model = model->native()}));
}

// The staging copy of the named file into the work file. A copy that
// fails, or that cannot be given the name, leaves the work file of an
// earlier run: that is not the named file, so nothing is filtered, and the
// run ends with false.
[[nodiscard]] bool stageNamedFile(const std::string& name) {
  std::string shown = shownName(name);
  step([&] { rt::printText(rt::kConsole, "File: " + shown, rt::LineEnd::Yes); });
  bool safe = isSafeToCopy(name);
  std::string command = "copy " + name + " " + std::string(rt::kStagingCopy) + " >nul";
  if (safe && command.size() <= rt::kMaxCommandLine)
    makeStagingFile(name.substr(1, name.size() - 2));
  if (!safe || rt::runCommand(command) != 0) {
    rt::printText(rt::kConsole, "Kopie von " + shown + " nach LINEDROP.inp fehlgeschlagen.",
                  rt::LineEnd::Yes);
    return false;
  }
  rt::checkBreak();
  return true;
}

} // namespace

bool isOwnOption(std::string_view tail) {
  return tail == "-h" || tail == "--help" || tail == "--version" || host::isHostHelpSwitch(tail);
}

std::string helpText() {
  return "Aufruf: linedrop DATEI\r\n"
         "        linedrop --help | --version\r\n"
         "Kopiert DATEI nach LINEDROP.inp und schreibt jede Zeile, die nicht die\r\n"
         "Zeile direkt davor wiederholt, nach LINEDROP.out; eine Marke je Zeile\r\n"
         "(. geschrieben, * ausgelassen) und f\x81nf Zeilen Statistik.\r\n"
         "Ohne DATEI wird LINEDROP.inp vom letzten Lauf gefiltert.\r\n"
         "Eine Datei namens --help ist ./--help.\r\n";
}

int run(std::string_view tail) {
  std::string typed = nameFromTail(tail);
  step([] { rt::printBanner(kBanner); });
  // Hidden new versions of the work files that a run ended by force left.
  const std::string_view workFiles[] = {rt::kStagingCopy, rt::kFilteredFile};
  rt::removeLeftCopies(".", workFiles);
  // The name is shown upper-cased; the copy names the file as typed.
  std::string name = enclosedName(std::move(typed));
  if (!name.empty() && !stageNamedFile(name))
    return rt::kToolFailure;
  step([] { rt::openChannel("R", 1, "linedrop.inp"); });
  if (rt::fileLength(1) == 0) {
    printUsage();
    return rt::kToolSuccess;
  }
  // The file filtered is the user's own, which nobody else may write; the
  // filter's output a new file of the run's own, as private as it.
  rt::WorkFile staged =
      rt::workFileOrRaise(rt::kStagingCopy, rt::openOwnWrittenFile(rt::kStagingCopy));
  rt::WorkFile filtered;
  step([&] {
    filtered = rt::workFileOrRaise(
        rt::kFilteredFile, rt::makeWorkFile(rt::kFilteredFile, {.model = staged.file.native()}));
  });
  filterWorkFile(staged, std::move(filtered), name);
  return rt::kToolSuccess;
}

} // namespace linedrop
