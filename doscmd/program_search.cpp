#include "doscmd/program_search.h"

#include "common/dos_condition.h"
#include "common/host_error_text.h"
#include "doscmd/dos_names.h"
#include "doscmd/messages.h"
#include "doscmd/report.h"

#include "common/host/file.h"
#include "common/host/path.h"
#include "common/host/process.h"
#include "common/host/signals.h"

#include <vector>

namespace doscmd {

namespace {

constexpr std::string_view kProgramEndings[] = {".exe", ".com"};

std::vector<std::string> candidateNames(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  for (std::string_view ending : kProgramEndings) {
    if (name.size() > ending.size() &&
        rt::equalIgnoringCase(name.substr(name.size() - ending.size()), ending))
      names.emplace_back(name.substr(0, name.size() - ending.size()));
  }
  return names;
}

// The folders of the installation first (the interpreter's own, and the
// one of the commands it is installed beside), then the search path, whose
// entries never name the current folder, where a log folder may hold
// anyone's files. Without an answer from the host, the installation's
// folders are left out.
std::vector<std::string> searchDirectories() {
  std::vector<std::string> directories = host::installationDirectories();
  for (std::string& entry : host::searchPath())
    directories.push_back(std::move(entry));
  return directories;
}

} // namespace

std::optional<std::string> findProgram(std::string_view name) {
  std::vector<std::string> names = candidateNames(name);
  bool isPath = host::hasDirectoryPart(name);
  std::vector<std::string> directories =
      isPath ? std::vector<std::string>{""} : searchDirectories();
  for (const std::string& directory : directories) {
    for (const std::string& candidate : names) {
      std::string file =
          host::resolveName(isPath ? candidate : host::joinPath(directory, candidate));
      if (host::isExecutable(file))
        return file;
    }
  }
  return std::nullopt;
}

int runProgram(std::span<const std::string> words, host::NativeHandle input,
               host::NativeHandle output) {
  std::optional<std::string> program = findProgram(words.front());
  if (!program) {
    reportError(text::kCommandNotFound);
    return kStatusNotFound;
  }
  host::StartRequest request;
  request.program = *program;
  request.arguments.assign(words.begin() + 1, words.end());
  request.standardInput = input;
  request.standardOutput = output;
  host::Result<host::ProcessEnd> ran = host::ProcessEnd{};
  {
    host::InterruptsToChild interrupts;
    ran = host::runAndWait(request);
  }
  if (!ran) {
    reportError(rt::hostErrorText(rt::dosCondition(rt::HostOperation::StartProgram, ran.error())),
                words.front());
    return kStatusCannotRun;
  }
  // A program ended by Ctrl+C ends the interpreter as a break too, so that
  // its caller sees the break.
  if (ran->endedByBreak)
    host::requestBreak();
  return ran->exitStatus;
}

} // namespace doscmd
