// Putting a log back from the hold of a repair: over the file that the copy
// left, with what a writer appended to it, at a name left free, and over no
// other file.

#include "common/host/held_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using host::HostError;
using testing_support::readFile;
using testing_support::writeFile;

class HeldFileTest : public ::testing::Test {
protected:
  // The original, held, and at its name a landed file of the copy's.
  void SetUp() override {
    writeFile(file("log"), "original\r\n");
    ::chmod(file("log").c_str(), 0640);
    ASSERT_EQ(original.hold(file("log")), HostError::None);
    std::string movedTo;
    ASSERT_EQ(original.beforeCopy(movedTo), HostError::None);
    writeFile(file("landed.tmp"), "result\r\n");
    fs::rename(file("landed.tmp"), file("log"));
  }
  std::string file(std::string_view name) const { return dir.file(name); }
  host::FileHandle landed() const {
    host::FileHandle handle;
    EXPECT_EQ(host::openExisting(file("log"), host::Access::Read, handle), HostError::None);
    return handle;
  }
  std::vector<std::string> entries() const { return testing_support::namesIn(dir.path()); }
  static unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  testing_support::ScopedTempDir dir;
  host::HeldFile original;
  std::string keptAt;
};

TEST_F(HeldFileTest, OriginalReplacesTheLandedFileAndKeepsWhatAWriterAppended) {
  std::ofstream(file("log"), std::ios::app | std::ios::binary) << "appended\r\n";
  EXPECT_EQ(original.putBack(landed(), 8, keptAt), HostError::None); // after "result\r\n"
  EXPECT_EQ(readFile(file("log")), "original\r\nappended\r\n");
  EXPECT_EQ(modeOf(file("log")), 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"log"});
}

TEST_F(HeldFileTest, OriginalGoesBackAtANameLeftFree) {
  fs::remove(file("log"));
  EXPECT_EQ(original.putBack({}, 0, keptAt), HostError::None);
  EXPECT_EQ(readFile(file("log")), "original\r\n");
  EXPECT_EQ(modeOf(file("log")), 0640u);
}

TEST_F(HeldFileTest, AnotherFileAtTheNameStays) {
  host::FileHandle copied = landed();
  writeFile(file("other.tmp"), "other program\r\n");
  fs::rename(file("other.tmp"), file("log"));
  EXPECT_EQ(original.putBack(std::move(copied), 8, keptAt), HostError::Replaced);
  EXPECT_EQ(readFile(file("log")), "other program\r\n");
  // The original's bytes are in a file of their own beside it, and so they
  // are when they are put aside on purpose.
  std::string asideOnPurpose;
  ASSERT_EQ(original.keepAside(asideOnPurpose), HostError::None);
  for (const std::string& kept : {keptAt, asideOnPurpose}) {
    EXPECT_TRUE(fs::path(kept).filename().string().starts_with("log.original-")) << kept;
    EXPECT_EQ(readFile(kept), "original\r\n");
    EXPECT_EQ(modeOf(kept), 0640u);
  }
  EXPECT_EQ(entries().size(), 3u);
}

} // namespace
