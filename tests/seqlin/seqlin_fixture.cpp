#include "tests/seqlin/seqlin_fixture.h"

#include <filesystem>

namespace seqlin_test {

namespace fs = std::filesystem;

SeqlinRun::SeqlinRun() : tempDir_(dir.file("tmp")) {
  fs::create_directory(tempDir_);
}

testing_support::RunResult SeqlinRun::sort(std::string_view input,
                                           std::vector<std::string> arguments,
                                           testing_support::RunOptions options) {
  testing_support::writeFile(dir.file("input"), input);
  options.directory = dir.path();
  options.arguments = std::move(arguments);
  options.stdinFile = dir.file("input");
  options.environment.try_emplace("TMPDIR", tempDir_);
  return testing_support::run(testing_support::programPath("seqlin"), options);
}

std::vector<std::string> SeqlinRun::leftInTempDir() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tempDir_))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string crlfJoined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines)
    out += line + "\r\n";
  return out;
}

} // namespace seqlin_test
