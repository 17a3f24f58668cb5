// A work file is a new file of the run's own, put at its name in place of
// what was there, as private as its model and always its owner's to write;
// the step that reads it finds it, or refuses; a file held open elsewhere
// is never taken for one that nobody holds.

#include "common/work_files.h"

#include "common/host/file.h"
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using host::ErrorKind;
using testing_support::readFile;
using testing_support::writeFile;

unsigned modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return static_cast<unsigned>(st.st_mode) & 07777u;
}

class WorkFiles : public ::testing::Test {
protected:
  WorkFiles() : previous_(fs::current_path()) { fs::current_path(dir.path()); }
  ~WorkFiles() override { fs::current_path(previous_); }
  // A model that its owner may only read, and its group too.
  host::FileHandle model() {
    writeFile(dir.file("model"), "model\r\n");
    ::chmod(dir.file("model").c_str(), 0440);
    host::Result<host::FileHandle> opened =
        host::openExisting(dir.file("model"), host::Access::Read);
    EXPECT_TRUE(opened);
    return opened ? std::move(*opened) : host::FileHandle();
  }

  testing_support::ScopedTempDir dir;

private:
  fs::path previous_;
};

TEST_F(WorkFiles, NewFileTakesTheNameFromWhatWasThere) {
  host::FileHandle log = model();
  writeFile(dir.file("work"), "old lines\r\n");
  ::chmod(dir.file("work").c_str(), 0444);
  host::Result<host::FileHandle> old = host::openExisting(dir.file("work"), host::Access::Read);
  ASSERT_TRUE(old);
  for (rt::OldBytes oldBytes : {rt::OldBytes::Dropped, rt::OldBytes::Kept}) {
    rt::WorkFile made;
    std::string cause;
    ASSERT_TRUE(
        rt::makeWorkFile("work", {.model = log.native(), .oldBytes = oldBytes}, made, cause))
        << cause;
    // The second one replaces the first, which holds "new".
    EXPECT_EQ(readFile(dir.file("work")), oldBytes == rt::OldBytes::Kept ? "new\r\n" : "");
    // The model's access for its group, reading and writing for its owner.
    EXPECT_EQ(modeOf(dir.file("work")), 0640u);
    host::Result<host::FileId> atName = host::identityAt(dir.file("work"));
    ASSERT_TRUE(atName);
    EXPECT_EQ(*atName, made.id);
    ASSERT_TRUE(host::writeAll(made.file.native(), std::string_view("new\r\n")));
  }
  // Nothing was written through the file that bore the name.
  char bytes[32] = {};
  EXPECT_EQ(::pread(old->native(), bytes, sizeof bytes, 0), 11);
  EXPECT_EQ(std::string(bytes), "old lines\r\n");
  EXPECT_EQ(testing_support::namesIn(dir.path()), (std::vector<std::string>{"model", "work"}));
}

TEST_F(WorkFiles, NameThatIsNoRegularFileIsRefusedAndLeftAsItWas) {
  host::FileHandle log = model();
  fs::create_directory(dir.file("folder"));
  fs::create_symlink(dir.file("model"), dir.file("link"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "link", "fifo"}) {
    rt::WorkFile made;
    std::string cause;
    EXPECT_FALSE(rt::makeWorkFile(name, {.model = log.native()}, made, cause)) << name;
    EXPECT_EQ(cause, testing_support::cp850("keine reguläre Datei")) << name;
  }
  EXPECT_TRUE(fs::is_directory(dir.file("folder")));
  EXPECT_TRUE(fs::is_symlink(dir.file("link")));
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
  EXPECT_EQ(readFile(dir.file("model")), "model\r\n");
  EXPECT_EQ(modeOf(dir.file("model")), 0440u);
}

TEST_F(WorkFiles, ReaderFindsTheFileTheRunMadeOrRefuses) {
  rt::WorkFile made;
  std::string cause;
  ASSERT_TRUE(rt::makeWorkFile("work", {}, made, cause)) << cause;
  host::FileHandle again;
  EXPECT_TRUE(rt::reopenWorkFile(made, again, cause)) << cause;
  // Another file renamed onto the name.
  writeFile(dir.file("other"), "other\r\n");
  fs::rename(dir.file("other"), dir.file("work"));
  EXPECT_FALSE(rt::reopenWorkFile(made, again, cause));
  EXPECT_EQ(cause, "nicht die Datei dieses Laufs");
}

TEST_F(WorkFiles, FileHeldOpenElsewhereIsNeverAlone) {
  writeFile(dir.file("report"), "");
  host::Result<host::FileHandle> file =
      host::openExisting(dir.file("report"), host::Access::ReadWrite);
  ASSERT_TRUE(file);
  bool ran = false;
  auto change = [&] {
    ran = true;
    return host::Result<void>();
  };
  EXPECT_TRUE(host::whileAlone(file->native(), change));
  EXPECT_TRUE(ran);
  for (int flags : {O_RDONLY, O_WRONLY}) {
    ran = false;
    int reader = ::open(dir.file("report").c_str(), flags | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(host::whileAlone(file->native(), change).failedWith(ErrorKind::Busy)) << flags;
    EXPECT_FALSE(ran) << flags;
    ::close(reader);
  }
}

} // namespace
