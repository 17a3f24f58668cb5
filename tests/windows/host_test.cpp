// The Windows host layer in the test process: its paths, its environment,
// names in the code page that cmd.exe writes them in, the files that go
// with their last handle, the new version of a file, the lock of a
// folder, and the held log's way aside and back.

#include "common/host/attributes.h"
#include "common/host/file.h"
#include "common/host/held_file.h"
#include "common/host/path.h"
#include "common/host/pending_file.h"
#include "common/host/process.h"

#include "tests/support/test_support.h"
#include "tests/windows/access_list.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using host::ErrorKind;

std::vector<std::string> entriesOf(const std::string& folder) {
  host::Result<std::vector<std::string>> listed = host::listDirectory(folder);
  EXPECT_TRUE(listed);
  std::vector<std::string> names = listed ? std::move(*listed) : std::vector<std::string>();
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsPaths, BothSeparatorsDrivesAndShares) {
  struct Case {
    std::string_view path;
    std::string_view parent;
    std::string_view name;
  };
  // A parent loses its trailing separator except at a root: "C:\logs\a.orv" gives "C:\logs", but
  // "C:\a.orv" gives "C:\". "C:a.orv" is relative to the current folder of drive C, so its parent
  // is "C:", which is a different place from "C:\". A share counts as a root and keeps its
  // backslash.
  const Case cases[] = {
      {"a.orv", ".", "a.orv"},         {"logs\\a.orv", "logs", "a.orv"},
      {"logs/a.orv", "logs", "a.orv"}, {"C:\\logs\\a.orv", "C:\\logs", "a.orv"},
      {"C:\\a.orv", "C:\\", "a.orv"},  {"C:a.orv", "C:", "a.orv"},
      {"\\a.orv", "\\", "a.orv"},      {"\\\\server\\share\\a.orv", "\\\\server\\share\\", "a.orv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::parentOf(c.path), c.parent) << c.path;
    EXPECT_EQ(host::nameOf(c.path), c.name) << c.path;
    // The bare name is the one case with the parent ".", and so the one without a directory part.
    EXPECT_EQ(host::hasDirectoryPart(c.path), c.parent != ".") << c.path;
  }
  EXPECT_EQ(host::joinPath("logs", "a.orv"), "logs\\a.orv");
  EXPECT_EQ(host::joinPath("C:\\", "a.orv"), "C:\\a.orv");
  // A backslash added here would turn the drive's current folder into its root.
  EXPECT_EQ(host::joinPath("C:", "a.orv"), "C:a.orv");
  EXPECT_EQ(host::joinPath("", "a.orv"), "a.orv");
}

TEST(WindowsEnvironment, NamesInAnyCaseAndTheSearchPath) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LoGsAn_CaSe", L"value"));
  EXPECT_EQ(host::environmentVariable("LOGSAN_CASE"), "value");
  // An empty string leaves the variable in place and a null pointer deletes it. The layer must
  // keep the two apart, as "" and nullopt, although GetEnvironmentVariableW returns 0 for both.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LoGsAn_CaSe", L""));
  EXPECT_EQ(host::environmentVariable("logsan_case"), "");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LoGsAn_CaSe", nullptr));
  EXPECT_EQ(host::environmentVariable("LOGSAN_CASE"), std::nullopt);

  wchar_t saved[32768];
  DWORD length = ::GetEnvironmentVariableW(L"PATH", saved, 32768);
  ASSERT_TRUE(::SetEnvironmentVariableW(
      L"PATH", L"C:\\bin;relative;\\root;\"C:\\Program Files\\x\";;D:drive;\\\\host\\share\\y"));
  // Three of the seven entries remain. "relative", "\root" and "D:drive" depend on the current
  // drive or folder and the empty entry names nothing, so all four drop out. The quotes around the
  // Program Files entry are taken off.
  EXPECT_EQ(host::searchPath(),
            (std::vector<std::string>{"C:\\bin", "C:\\Program Files\\x", "\\\\host\\share\\y"}));
  ::SetEnvironmentVariableW(L"PATH", length > 0 ? saved : nullptr);
}

TEST(WindowsCommandLine, WhatStandsInQuotesAndTheHelpSwitch) {
  EXPECT_TRUE(host::standsLiterallyInQuotes("my log & (1) ^ !;,=.orv"));
  // Quotes do not stop cmd.exe from expanding %PATH%, and a quote inside the name would end the
  // quoting early, so neither name can be passed literally.
  EXPECT_FALSE(host::standsLiterallyInQuotes("pct%PATH%.orv"));
  EXPECT_FALSE(host::standsLiterallyInQuotes("a\"b.orv"));
  EXPECT_FALSE(host::standsLiterallyInQuotes("a\tb.orv"));
  EXPECT_TRUE(host::isHostHelpSwitch("/?"));
  EXPECT_FALSE(host::isHostHelpSwitch("-?"));
  std::optional<std::string> interpreter = host::defaultInterpreter();
  ASSERT_TRUE(interpreter.has_value());
  EXPECT_TRUE(host::nameOf(*interpreter) == "cmd.exe") << *interpreter;
  EXPECT_EQ(host::entryKind(*interpreter), host::EntryKind::Regular);
}

// A name's bytes are those of the code page that cmd.exe writes names in:
// the console's output code page, or the ANSI code page without a console.
TEST(WindowsNames, BytesInTheInterpretersCodePage) {
  testing_support::ScopedTempDir dir;
  std::string name = "K\xE4se.orv";
  ASSERT_TRUE(host::createEmpty(host::joinPath(dir.path(), name)));
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{name});
  UINT codePage = ::GetConsoleOutputCP() != 0 ? ::GetConsoleOutputCP() : ::GetACP();
  wchar_t expected[16] = {};
  ::MultiByteToWideChar(codePage, 0, name.data(), static_cast<int>(name.size()), expected, 16);
  EXPECT_TRUE(fs::exists(fs::path(dir.path()) / expected));
}

TEST(WindowsFiles, WhatIsNoRegularFileIsRefused) {
  testing_support::ScopedTempDir dir;
  fs::create_directory(dir.file("folder"));
  for (host::Access access : {host::Access::Read, host::Access::Write})
    EXPECT_TRUE(host::openExisting(dir.file("folder"), access).failedWith(ErrorKind::AccessDenied));
  EXPECT_TRUE(host::openExisting("NUL", host::Access::Read).failedWith(ErrorKind::AccessDenied));
  EXPECT_TRUE(host::openWritable(dir.file("folder")).failedWith(ErrorKind::AccessDenied));
  EXPECT_TRUE(
      host::openExisting(dir.file("missing"), host::Access::Read).failedWith(ErrorKind::NotFound));
  EXPECT_TRUE(host::openExisting(dir.file("no\\such"), host::Access::Read)
                  .failedWith(ErrorKind::PathNotFound));
  EXPECT_EQ(host::entryKind(dir.file("folder")), host::EntryKind::Directory);
  EXPECT_EQ(host::entryKind("NUL"), host::EntryKind::Other);
  EXPECT_EQ(host::entryKind(dir.file("missing")), host::EntryKind::Missing);
}

TEST(WindowsFiles, StampsInNanosecondsSince1970) {
  testing_support::ScopedTempDir dir;
  testing_support::writeFile(dir.file("a"), "12345");
  host::Result<host::FileStamp> stamp = host::stampOf(dir.file("a"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 5);
  // After 2020 and before 2100.
  EXPECT_GT(stamp->modifiedNs, std::int64_t{1577836800} * 1000000000);
  EXPECT_LT(stamp->modifiedNs, std::int64_t{4102444800} * 1000000000);
  EXPECT_GT(stamp->changedNs, std::int64_t{1577836800} * 1000000000);
}

TEST(WindowsFiles, ANamelessFileGoesWithItsHandle) {
  testing_support::ScopedTempDir dir;
  {
    host::Result<host::FileHandle> file = host::createNameless(dir.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(host::writeAll(file->native(), std::string_view("run")));
    ASSERT_TRUE(host::seekTo(file->native(), 0));
    char back[3];
    host::Result<std::size_t> got = host::readSome(file->native(), back);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string_view(back, *got), "run");
  }
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
}

// A new version keeps the right to rename itself, which programs that do
// not share it (cmd.exe's redirections) wait for: each is read once it is
// gone.
TEST(WindowsFiles, ANewVersionTakesItsNameOrLeavesNothing) {
  testing_support::ScopedTempDir dir;
  std::string target = dir.file("work.out");
  std::string hidden = dir.file(".work.out.copy-");
  auto made = [&](host::PendingFile& file, std::string_view bytes) {
    ASSERT_TRUE(file.create(dir.path(), hidden));
    ASSERT_TRUE(host::writeAll(file.handle(), bytes));
  };
  {
    host::PendingFile dropped;
    made(dropped, "dropped");
  }
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
  {
    host::PendingFile placed;
    made(placed, "new");
    ASSERT_TRUE(placed.placeAt(target));
  }
  EXPECT_EQ(testing_support::readFile(target), "new");
  // In place of a file: that one is handed back and loses its name.
  host::Result<host::FileId> first = host::identityAt(target);
  ASSERT_TRUE(first);
  {
    host::PendingFile second;
    made(second, "newer");
    host::Result<host::FileHandle> replaced = second.replace(target, *first);
    ASSERT_TRUE(replaced);
    char old[8];
    host::Result<std::size_t> got = host::readSome(replaced->native(), old);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string_view(old, *got), "new");
  }
  EXPECT_EQ(testing_support::readFile(target), "newer");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"work.out"});
  // Not in place of another file than the one expected, nor at a name that
  // is taken.
  {
    host::PendingFile third;
    made(third, "third");
    EXPECT_TRUE(third.replace(target, *first).failedWith(ErrorKind::Replaced));
    EXPECT_TRUE(third.placeAt(target).failedWith(ErrorKind::Replaced));
  }
  EXPECT_EQ(testing_support::readFile(target), "newer");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"work.out"});
}

// Whether anyone but its owner may write a file is its list's to say: an
// entry that lets another account write its bytes, but one of the host's
// superusers, who may take any file anyway.
TEST(WindowsAccess, OthersMayWriteByTheList) {
  const std::string owner = "(A;;FA;;;" + windows_test::userAccount() + ")";
  struct Case {
    std::string list;
    bool othersWrite;
  };
  const Case cases[] = {
      {"D:P" + owner, false},
      {"D:P" + owner + "(A;;FR;;;WD)", false},
      {"D:P" + owner + "(A;;FA;;;SY)", false},
      {"D:P" + owner + "(A;;FA;;;WD)", true},
  };
  testing_support::ScopedTempDir dir;
  std::string path = dir.file("work");
  testing_support::writeFile(path, "lines\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    windows_test::setAccessList(path, c.list);
    host::Result<host::FileHandle> file = host::openExisting(path, host::Access::Read);
    ASSERT_TRUE(file);
    host::Result<bool> may = host::othersMayWrite(file->native());
    ASSERT_TRUE(may);
    EXPECT_EQ(*may, c.othersWrite);
    EXPECT_TRUE(host::isOwnFile(file->native()));
  }
}

// What a name is, the file it names and whether it is the user's own, and
// the room of the folder, on the volume of its files.
TEST(WindowsFiles, FactsOfANameAndTheRoomOfItsFolder) {
  testing_support::ScopedTempDir dir;
  testing_support::writeFile(dir.file("work"), "lines\r\n");
  fs::create_directory(dir.file("folder"));
  struct Case {
    std::string name;
    host::EntryKind kind;
    bool own;
  };
  const Case cases[] = {
      {"work", host::EntryKind::Regular, true},
      {"folder", host::EntryKind::Directory, true},
      {"missing", host::EntryKind::Missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Result<host::EntryFacts> facts = host::factsAt(dir.file(c.name));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->kind, c.kind);
    EXPECT_EQ(facts->own, c.own);
    if (c.kind != host::EntryKind::Missing) {
      host::Result<host::FileId> id = host::identityAt(dir.file(c.name));
      ASSERT_TRUE(id);
      EXPECT_EQ(facts->id, *id);
    }
  }
  host::Result<host::Room> room = host::roomAt(dir.path());
  ASSERT_TRUE(room);
  host::Result<host::FileId> work = host::identityAt(dir.file("work"));
  ASSERT_TRUE(work);
  EXPECT_EQ(room->device, work->device);
  EXPECT_GT(room->free, 0u);
}

TEST(WindowsFiles, AFolderIsLockedByOneHolderAtATime) {
  testing_support::ScopedTempDir dir;
  host::Result<host::FileHandle> lock = host::lockDirectory(dir.path());
  ASSERT_TRUE(lock);
  auto fromAnotherThread = [&] {
    host::Result<host::FileHandle> other = ErrorKind::Other;
    std::thread([&] { other = host::lockDirectory(dir.path()); }).join();
    return other;
  };
  EXPECT_TRUE(fromAnotherThread().failedWith(ErrorKind::Busy));
  static_cast<void>(lock->close());
  EXPECT_TRUE(fromAnotherThread());
}

} // namespace

namespace {

std::string identityDigits(const std::string& path) {
  host::Result<host::FileId> id = host::identityAt(path);
  EXPECT_TRUE(id);
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(id ? id->number : 0));
  return digits;
}

// The entries of a file's access list as text: kind, flags, rights and the
// account, in their order.
std::string accessListOf(const std::string& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
    return "unreadable";
  std::string text;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* entry = nullptr;
    if (!::GetAce(list, i, reinterpret_cast<void**>(&entry)))
      continue;
    char* account = nullptr;
    ::ConvertSidToStringSidA(&entry->SidStart, &account);
    text += std::to_string(entry->Header.AceType) + " " + std::to_string(entry->Header.AceFlags) +
            " " + std::to_string(entry->Mask) + " " + (account ? account : "?") + "\n";
    ::LocalFree(account);
  }
  ::LocalFree(descriptor);
  return text;
}

// The log held and moved aside for the copy, and a landed file of the
// copy's at its name.
class WindowsHeldFile : public ::testing::Test {
protected:
  void SetUp() override { testing_support::writeFile(log, "original\r\n"); }
  void holdAndMoveAside() {
    original.emplace();
    ASSERT_TRUE(original->hold(log));
    ASSERT_TRUE(original->beforeCopy());
    EXPECT_EQ(original->keptAt(), "");
    EXPECT_FALSE(testing_support::fileExists(log));
  }
  host::FileHandle landed(std::string_view bytes) {
    testing_support::writeFile(log, bytes);
    host::Result<host::FileHandle> handle = host::openExisting(log, host::Access::Read);
    EXPECT_TRUE(handle);
    return handle ? std::move(*handle) : host::FileHandle();
  }

  testing_support::ScopedTempDir dir;
  std::string log = dir.file("A.ORV");
  std::optional<host::HeldFile> original;
};

// A put-back replaces the copy's result and keeps what a writer appended
// to it after the result's bytes.
TEST_F(WindowsHeldFile, APutBackKeepsWhatAWriterAppendedToTheResult) {
  holdAndMoveAside();
  EXPECT_TRUE(original->putBack(landed("result\r\nappended\r\n"), 8));
  EXPECT_EQ(original->keptAt(), "");
  original.reset(); // the hold shares no one's opening without deletion
  EXPECT_EQ(testing_support::readFile(log), "original\r\nappended\r\n");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"A.ORV"});
}

// A result that stands gets the original's access list, which the copy's
// new file does not have.
TEST_F(WindowsHeldFile, AResultThatStandsTakesTheOriginalsAccessList) {
  // Two entries of its own, protected from what the folder hands down.
  char everyone[] = "D:P(A;;FA;;;WD)(A;;FR;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(everyone, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
  ASSERT_TRUE(::SetFileSecurityA(log.c_str(), DACL_SECURITY_INFORMATION, descriptor));
  ::LocalFree(descriptor);
  std::string given = accessListOf(log);
  holdAndMoveAside();
  host::FileHandle result = landed("result\r\n");
  static_cast<void>(result.close());
  ASSERT_NE(accessListOf(log), given);
  EXPECT_TRUE(original->release());
  EXPECT_EQ(accessListOf(log), given);
  EXPECT_EQ(testing_support::readFile(log), "result\r\n");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"A.ORV"});
}

// What bears the backup's name before the log moves aside keeps the
// repair from running: the log stays at its name.
TEST_F(WindowsHeldFile, ATakenBackupNameKeepsTheLogAtItsName) {
  std::string backup = "A.ORV.logsan-bak-" + identityDigits(log);
  fs::create_directory(dir.file(backup));
  host::HeldFile held;
  ASSERT_TRUE(held.hold(log));
  EXPECT_TRUE(held.beforeCopy().failedWith(ErrorKind::BackupNameTaken));
  EXPECT_EQ(testing_support::readFile(log), "original\r\n");
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"A.ORV", backup}));
}

// An original that lies aside when its hold ends without a verdict goes
// back at its free name.
TEST_F(WindowsHeldFile, AHoldEndedAsideGoesBackAtTheFreeName) {
  {
    host::HeldFile held;
    ASSERT_TRUE(held.hold(log));
    ASSERT_TRUE(held.beforeCopy());
  }
  EXPECT_EQ(testing_support::readFile(log), "original\r\n");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"A.ORV"});
}

// Only a regular file whose name bears its own identity is the backup of
// an earlier run: it goes back; everything else stays as it is.
TEST(WindowsLeftOriginals, OnlyAFileThatBearsItsOwnIdentityGoesBack) {
  testing_support::ScopedTempDir dir;
  testing_support::writeFile(dir.file("made"), "original\r\n");
  std::string backup = "A.ORV.logsan-bak-" + identityDigits(dir.file("made"));
  fs::rename(dir.file("made"), dir.file(backup));
  fs::create_directory(dir.file("D.ORV"));
  const std::vector<std::string> others = {"B.ORV.logsan-bak", "C.ORV.logsan-bak-0000000000000001",
                                           "D.ORV.logsan-bak-" + identityDigits(dir.file("D.ORV"))};
  testing_support::writeFile(dir.file(others[0]), "mine\r\n");
  testing_support::writeFile(dir.file(others[1]), "mine\r\n");
  fs::rename(dir.file("D.ORV"), dir.file(others[2]));
  EXPECT_TRUE(host::recoverLeftOriginals(dir.path()).empty());
  EXPECT_EQ(testing_support::readFile(dir.file("A.ORV")), "original\r\n");
  std::vector<std::string> expected = {"A.ORV"};
  expected.insert(expected.end(), others.begin(), others.end());
  EXPECT_EQ(entriesOf(dir.path()), expected);
}

} // namespace
