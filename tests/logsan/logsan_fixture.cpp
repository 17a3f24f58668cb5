/*
 * Builds the surroundings of the logsan tests in two ways. InFolder moves the test process itself
 * into a temporary folder and collects its console text in `sink`; LogsanRun and RepairFolder fill
 * separate log and tool folders and start the programs there as child processes. The free
 * functions compose the console text that tests compare with.
 */
#include "tests/logsan/logsan_fixture.h"

#include "common/channels.h"
#include "common/console.h"
#include "common/program_end.h"
#include "logsan/banner.h"

#include <unistd.h>

#include <filesystem>

namespace logsan_test {

namespace fs = std::filesystem;

InFolder::InFolder() {
  previousDirectory_ = fs::current_path().string();
  fs::current_path(dir.path());
  rt::console().startRedirectedForTest(80, &sink);
}

InFolder::~InFolder() {
  try {
    // A FatalEnd leaving this destructor would end the whole test process, since destructors are
    // noexcept.
    rt::closeAllChannels();
  } catch (const rt::FatalEnd&) {
  }
  // Goes back before `dir` is destroyed, which happens after this body.
  fs::current_path(previousDirectory_);
}

std::string InFolder::console() {
  // `sink` keeps growing over calls; a test that wants only new text clears it first.
  rt::console().flush();
  return sink;
}

std::string consoleHead(int count) {
  return testing_support::crlfLines(
      {"", logsan::kBanner.title, "(C) Das logsan-Projekt, Version 1.0 vom 23. Juni 2006.",
       logsan::kBanner.webLine, "Dateien: " + std::to_string(count) + " "});
}

std::string refusal(const std::string& name, const std::string& reason) {
  return name + " nicht repariert (" + testing_support::cp850(reason) + "), die Datei bleibt " +
         testing_support::cp850("unverändert.") + "\r\n";
}

LogsanRun::LogsanRun() {
  for (auto name : {"logsan", "doscmd", "linedrop", "seqlin"})
    installTool(name);
}

void LogsanRun::installTool(std::string_view name) {
  // A new file: the one there may still be running in a program of an
  // earlier run.
  fs::remove(tools.file(name));
  // Without options copy_file fails on an existing target, so the removal has to come first.
  fs::copy_file(testing_support::programPath(name), tools.file(name));
}

void LogsanRun::installStandIn(std::string_view name, std::string_view script) {
  std::string path = tools.file(name);
  fs::remove(path);
  testing_support::writeFile(path, "#!/bin/sh\n" + std::string(script) + "\n");
  testing_support::makeExecutable(path);
}

std::string LogsanRun::installInterpreter(std::string_view script) {
  installStandIn("interp",
                 "doscmd=\"$(dirname \"$0\")/doscmd\"\nline=\"$2\"\n" + std::string(script));
  return tools.file("interp");
}

testing_support::RunResult LogsanRun::runLogsan(testing_support::RunOptions options) {
  options.directory = logs.path();
  // Adds the entry only if the caller set none, so the interpreter from runWith stays.
  options.environment.try_emplace("COMSPEC", std::nullopt);
  return testing_support::run(tools.file("logsan"), options);
}

void RepairFolder::SetUp() {
  testing_support::writeFile(log("A.ORV"), original);
  testing_support::writeFile(log("Z.ORV"), testing_support::crlfLines({kStampC, kStampA}));
}

testing_support::RunResult RepairFolder::runWith(const std::string& interpreter) {
  testing_support::RunOptions options;
  options.environment["COMSPEC"] = interpreter;
  return runLogsan(options);
}

std::string RepairFolder::realProgram(std::string_view name) {
  std::string moved = tools.file("real-" + std::string(name));
  // Call this before installStandIn with the same name, which would delete the program.
  fs::rename(tools.file(name), moved);
  return moved;
}

} // namespace logsan_test
