// Putting a log back from the hold of a repair: over the file that the copy
// left, with what a writer appended to it, at a name left free, and over no
// other file.

#include "common/host/held_file.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using host::ErrorKind;
using testing_support::readFile;
using testing_support::writeFile;

class HeldFileTest : public ::testing::Test {
protected:
  // The original, held, and at its name a landed file of the copy's.
  void SetUp() override {
    writeFile(file("log"), "original\r\n");
    ::chmod(file("log").c_str(), 0640);
    ASSERT_TRUE(original.hold(file("log")));
    ASSERT_TRUE(original.beforeCopy());
    writeFile(file("landed.tmp"), "result\r\n");
    fs::rename(file("landed.tmp"), file("log"));
  }
  std::string file(std::string_view name) const { return dir.file(name); }
  host::FileHandle landed() const {
    host::Result<host::FileHandle> handle = host::openExisting(file("log"), host::Access::Read);
    EXPECT_TRUE(handle);
    return handle ? std::move(*handle) : host::FileHandle();
  }
  std::vector<std::string> entries() const { return testing_support::namesIn(dir.path()); }
  static unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  testing_support::ScopedTempDir dir;
  host::HeldFile original;
};

TEST_F(HeldFileTest, OriginalReplacesTheLandedFileAndKeepsWhatAWriterAppended) {
  std::ofstream(file("log"), std::ios::app | std::ios::binary) << "appended\r\n";
  EXPECT_TRUE(original.putBack(landed(), 8)); // after "result\r\n"
  EXPECT_EQ(readFile(file("log")), "original\r\nappended\r\n");
  EXPECT_EQ(modeOf(file("log")), 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"log"});
}

TEST_F(HeldFileTest, OriginalGoesBackAtANameLeftFree) {
  fs::remove(file("log"));
  EXPECT_TRUE(original.putBack({}, 0));
  EXPECT_EQ(readFile(file("log")), "original\r\n");
  EXPECT_EQ(modeOf(file("log")), 0640u);
}

TEST_F(HeldFileTest, AnotherFileAtTheNameStays) {
  host::FileHandle copied = landed();
  writeFile(file("other.tmp"), "other program\r\n");
  fs::rename(file("other.tmp"), file("log"));
  EXPECT_TRUE(original.putBack(std::move(copied), 8).failedWith(ErrorKind::Replaced));
  EXPECT_EQ(readFile(file("log")), "other program\r\n");
  // The original's bytes are in a file of their own beside it, and so they
  // are when they are put aside on purpose.
  std::string keptAt = original.keptAt();
  host::Result<std::string> asideOnPurpose = original.keepAside();
  ASSERT_TRUE(asideOnPurpose);
  for (const std::string& kept : {keptAt, *asideOnPurpose}) {
    EXPECT_TRUE(fs::path(kept).filename().string().starts_with("log.original-")) << kept;
    EXPECT_EQ(readFile(kept), "original\r\n");
    EXPECT_EQ(modeOf(kept), 0640u);
  }
  EXPECT_EQ(entries().size(), 3u);
}

TEST_F(HeldFileTest, NameThatAnotherFileTookIsRefusedBeforeTheCopy) {
  // The fixture left another file at the held log's name.
  EXPECT_TRUE(original.beforeCopy().failedWith(ErrorKind::Replaced));
  EXPECT_EQ(readFile(file("log")), "result\r\n");
}

TEST_F(HeldFileTest, FileOpenForWritingIsRefusedWhenHeldAndBeforeTheCopy) {
  writeFile(file("open.log"), "lines\r\n");
  int writer = ::open(file("open.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  host::HeldFile held;
  EXPECT_TRUE(held.hold(file("open.log")).failedWith(ErrorKind::Busy));
  ::close(writer);
  host::HeldFile later;
  ASSERT_TRUE(later.hold(file("open.log")));
  EXPECT_TRUE(later.beforeCopy());
  writer = ::open(file("open.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_TRUE(later.beforeCopy().failedWith(ErrorKind::Busy));
  ::close(writer);
}

TEST_F(HeldFileTest, KeptOriginalBelongsToTheOriginalsOwner) {
  if (!testing_support::runningAsRoot())
    GTEST_SKIP() << "giving a file to another user needs root";
  // Kept on purpose, and kept when the put-back fails (the landed file
  // cannot be read) after the original's bytes were written.
  // Each gives where the original's bytes were kept.
  struct Case {
    const char* name;
    std::function<std::string(host::HeldFile&)> keep;
  };
  const Case cases[] = {
      {"aside",
       [](host::HeldFile& held) {
         host::Result<std::string> kept = held.keepAside();
         return kept ? *kept : std::string();
       }},
      {"failed put-back",
       [this](host::HeldFile& held) {
         host::Result<host::FileHandle> unreadable =
             host::openExisting(file("log"), host::Access::Write);
         EXPECT_TRUE(unreadable);
         static_cast<void>(held.putBack(std::move(*unreadable), 0));
         return held.keptAt();
       }},
  };
  for (const Case& c : cases) {
    writeFile(file(c.name), "original of nobody\r\n");
    ASSERT_EQ(::chown(file(c.name).c_str(), 65534, 65534), 0);
    ::chmod(file(c.name).c_str(), 0600);
    host::HeldFile held;
    ASSERT_TRUE(held.hold(file(c.name)));
    std::string kept = c.keep(held);
    ASSERT_FALSE(kept.empty()) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_uid, 65534u) << c.name;
    EXPECT_EQ(st.st_gid, 65534u) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
    EXPECT_EQ(readFile(kept), "original of nobody\r\n") << c.name;
  }
}

} // namespace
