// Putting a log back from the handle a repair holds: over the file that the
// copy left, with what a writer appended to it, and over nothing else.

#include "logsan/restore.h"

#include "tests/logsan/logsan_fixture.h"

#include "common/host/file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using host::HostError;
using testing_support::readFile;
using testing_support::writeFile;

class Restore : public logsan_test::InFolder {
protected:
  // The original, held open, and at its name a landed file of `landed`.
  void SetUp() override {
    writeFile(file("log"), "original\r\n");
    ::chmod(file("log").c_str(), 0640);
    // Opened before the rename below, so this handle stays on the first file although its name
    // then leads to another one.
    ASSERT_EQ(host::openExisting(file("log"), host::Access::Read, original), HostError::None);
    writeFile(file("landed.tmp"), "result\r\n");
    fs::rename(file("landed.tmp"), file("log"));
    ASSERT_EQ(host::openExisting(file("log"), host::Access::Read, landedFile), HostError::None);
    // Borrowed from landedFile, which has to stay open for as long as landed is used.
    landed.handle = landedFile.native();
    ASSERT_EQ(host::identityOf(landedFile.native(), landed.id), HostError::None);
    // The result takes 6 letters and 2 bytes of line end; whatever stands from offset 8 on was
    // added by a writer.
    landed.appendedFrom = 8; // "result\r\n"
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  host::FileHandle original;
  host::FileHandle landedFile;
  logsan::Landed landed;
};

TEST_F(Restore, OriginalReplacesTheLandedFileAndKeepsWhatAWriterAppended) {
  // Goes into the landed file from offset 8. The restored log must hold the original's 10 bytes
  // followed by these.
  std::ofstream(file("log"), std::ios::app | std::ios::binary) << "appended\r\n";
  logsan::Restored restored = logsan::restoreOriginal(file("log"), original.native(), landed);
  EXPECT_EQ(restored.error, HostError::None);
  EXPECT_EQ(readFile(file("log")), "original\r\nappended\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file("log").c_str(), &st), 0);
  // The mode set on the original, not the one the landed file was created with.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // One entry: no temporary file of the restore stays behind.
  EXPECT_EQ(entries(), std::vector<std::string>{"log"});
}

TEST_F(Restore, AnotherFileAtTheNameStaysAndTheOriginalGoesBeside) {
  writeFile(file("other.tmp"), "other program\r\n");
  // The name now leads to a third file, whose identity is not landed.id, so the restore must not
  // replace it.
  fs::rename(file("other.tmp"), file("log"));
  logsan::Restored restored = logsan::restoreOriginal(file("log"), original.native(), landed);
  EXPECT_EQ(restored.error, HostError::Replaced);
  EXPECT_EQ(readFile(file("log")), "other program\r\n");
  ASSERT_FALSE(restored.leftAt.empty());
  EXPECT_TRUE(fs::path(restored.leftAt).filename().string().starts_with("log.original-"));
  EXPECT_EQ(readFile(restored.leftAt), "original\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(restored.leftAt.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The other program's file and the original saved beside it.
  EXPECT_EQ(entries().size(), 2u);
}

} // namespace
