// A new version of a file replaces the file that bore the name when it
// began, and no other: whatever another program puts at the name
// meanwhile stays, and nothing of the new version is left behind then.

#include "common/atomic_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using host::ErrorKind;
using testing_support::readFile;
using testing_support::writeFile;

// Gives each test a temporary directory of its own, so that entries() shows whatever a version
// left behind.
class AtomicFileTest : public ::testing::Test {
protected:
  std::string file(std::string_view name) const { return dir.file(name); }
  std::vector<std::string> entries() const { return testing_support::namesIn(dir.path()); }
  // Returns void because the ASSERT macros need that; a failed write ends this helper, not the
  // test that called it.
  static void write(const rt::AtomicFile& file, std::string_view bytes) {
    ASSERT_TRUE(host::writeAll(file.handle(), bytes));
  }
  testing_support::ScopedTempDir dir;
};

TEST_F(AtomicFileTest, ReplacesTheTargetWithItsModeAndLeavesNothingElse) {
  writeFile(file("target"), "old bytes");
  ::chmod(file("target").c_str(), 0640);
  // The second round replaces the file that the first one committed, so the mode has to survive
  // two replacements in a row.
  for (auto durability :
       {rt::AtomicFile::Durability::OnDevice, rt::AtomicFile::Durability::InCache}) {
    rt::AtomicFile version;
    ASSERT_TRUE(version.create(file("target")));
    EXPECT_TRUE(version.replacesData());
    EXPECT_EQ(entries(), std::vector<std::string>{"target"}) << "the version has no name yet";
    write(version, "new");
    ASSERT_TRUE(version.commit(durability));
    EXPECT_EQ(readFile(file("target")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file("target").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"target"});
  }
}

TEST_F(AtomicFileTest, WhatAnotherProgramPutsAtTheNameStays) {
  struct Case {
    const char* name;
    bool targetExists;
    std::function<void(const std::string&)> meanwhile;
    // Empty where nothing may bear the name; the directory is then expected to be empty too.
    std::string after; // what bears the name in the end
  };
  // Renaming puts a different file at the name, whereas writing to the target would only change
  // the bytes of the same file.
  const auto other = [this](const std::string& target) {
    writeFile(file("other"), "other program's file");
    fs::rename(file("other"), target);
  };
  const Case cases[] = {
      {"renamed onto the target", true, other, "other program's file"},
      {"created at a free name", false, other, "other program's file"},
      {"the target removed", true, [](const std::string& target) { fs::remove(target); }, ""},
  };
  for (const Case& c : cases) {
    // Clears what the case before left at the name; the second case needs it free.
    fs::remove(file("target"));
    if (c.targetExists)
      writeFile(file("target"), "old");
    {
      // The inner block ends the version before the directory is listed, so the check also covers
      // what its destructor leaves.
      rt::AtomicFile version;
      ASSERT_TRUE(version.create(file("target"))) << c.name;
      write(version, "new");
      // Falls between create() and commit(), so commit() has to notice that the name no longer
      // stands as create() found it.
      c.meanwhile(file("target"));
      EXPECT_TRUE(
          version.commit(rt::AtomicFile::Durability::InCache).failedWith(ErrorKind::Replaced))
          << c.name;
    }
    EXPECT_EQ(readFile(file("target")), c.after) << c.name;
    EXPECT_EQ(entries(),
              c.after.empty() ? std::vector<std::string>{} : std::vector<std::string>{"target"})
        << c.name;
  }
}

TEST_F(AtomicFileTest, UncommittedVersionLeavesNothingAndKeptOneIsSeen) {
  writeFile(file("target"), "old");
  {
    // Goes out of scope without a commit, which must discard the half-written bytes and leave the
    // target alone.
    rt::AtomicFile abandoned;
    ASSERT_TRUE(abandoned.create(file("target")));
    write(abandoned, "half");
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"target"});
  rt::AtomicFile kept;
  ASSERT_TRUE(kept.create(file("target")));
  write(kept, "all of it");
  // Keeping gives the version a name of its own beside the target, which still holds its old bytes
  // afterwards.
  std::string path = kept.keep("original");
  // Only the beginning of the name is checked, since the part after the hyphen is left open here.
  ASSERT_TRUE(fs::path(path).filename().string().starts_with("target.original-")) << path;
  EXPECT_EQ(readFile(path), "all of it");
  EXPECT_EQ(readFile(file("target")), "old");
}

TEST_F(AtomicFileTest, RefusesWhatIsNoRegularFileItMayWrite) {
  writeFile(file("outside"), "outside");
  fs::create_symlink(file("outside"), file("link"));
  fs::create_directory(file("folder"));
  // The link leads to a regular file, yet create() must refuse it instead of following it; the
  // checks after the loop make sure that both the link and the file behind it are untouched.
  for (const char* name : {"link", "folder"}) {
    rt::AtomicFile version;
    EXPECT_TRUE(version.create(file(name)).failedWith(ErrorKind::AccessDenied)) << name;
  }
  EXPECT_EQ(readFile(file("outside")), "outside");
  EXPECT_TRUE(fs::is_symlink(file("link")));
}

} // namespace
