// The first stage of linedrop: banner, the file name from the command tail,
// the staging copy into the work file, and the usage text.

#include "linedrop/banner.h"
#include "linedrop/linedrop.h"

#include "common/channels.h"
#include "common/command.h"
#include "common/letter_case.h"
#include "common/program.h"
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

void run(std::string_view tail) {
  using rt::kConsole;
  std::string typed = nameFromTail(tail);
  rt::checkBreak();
  rt::printText(kConsole, kTitle, true);
  rt::checkBreak();
  rt::printText(kConsole,
                std::string(kMakerNotice) + ", Version " + std::string(kVersion) +
                    std::string(kVersionDate),
                true);
  rt::checkBreak();
  rt::printText(kConsole, kWebAddress, true);
  rt::checkBreak();
  rt::printText(kConsole, kPurpose, true);
  rt::checkBreak();

  // The name is shown upper-cased; the copy names the file as typed.
  std::string name = enclosedName(std::move(typed));
  if (!name.empty()) {
    std::string shown = shownName(name);
    rt::printText(kConsole, "File: " + shown, true);
    rt::checkBreak();
    // A copy that fails, or that cannot be given the name, leaves the work
    // file of an earlier run: that is not the named file, so nothing is
    // filtered.
    // The work file holds the named file's lines: no one may read it who
    // may not read that file.
    bool safe = isSafeToCopy(name);
    std::string command = "copy " + name + " " + std::string(rt::kStagingCopy) + " >nul";
    if (safe && command.size() <= rt::kMaxCommandLine)
      rt::prepareWorkFile(rt::kStagingCopy, name.substr(1, name.size() - 2));
    if (!safe || rt::runCommand(command) != 0) {
      rt::printText(kConsole, "Kopie von " + shown + " nach LINEDROP.inp fehlgeschlagen.", true);
      rt::endProgram(1);
    }
    rt::checkBreak();
  }
  rt::checkBreak();
  rt::openChannel("R", 1, "linedrop.inp");
  rt::checkBreak();
  if (rt::fileLength(1) == 0) {
    rt::printText(kConsole, "", true);
    rt::checkBreak();
    rt::printText(kConsole, "Keinen Dateinamen gefunden.", true);
    rt::checkBreak();
    rt::printText(kConsole, "Syntax: linedrop.exe Dateiname", true);
    rt::checkBreak();
    rt::printText(kConsole, "Dateiname ohne Blanks.", true);
    rt::checkBreak();
    rt::endProgram();
  }
  rt::prepareWorkFile(kFilteredFile, rt::kStagingCopy);
  rt::checkBreak();
  filterWorkFile();
}

} // namespace linedrop
