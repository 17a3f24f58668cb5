// genlog, the log maker of the benchmarks: the size argument in bytes or
// with K, M or G.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::readFile;

class Genlog : public ::testing::Test {
protected:
  testing_support::RunResult genlog(const std::string& output, const std::string& size) {
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.arguments = {"--merged", output, size, "7"};
    options.stdoutFile = dir.file("stdout.txt");
    return testing_support::run(testing_support::programPath("genlog"), options);
  }
  testing_support::ScopedTempDir dir;
};

TEST_F(Genlog, SizeWithAUnitIsThatManyBytes) {
  struct Case {
    const char* size;
    const char* bytes;
  };
  const Case cases[] = {{"3K", "3072"}, {"3k", "3072"}, {"1M", "1048576"}, {"1m", "1048576"}};
  for (const auto& c : cases) {
    auto withUnit = genlog("unit.log", c.size);
    auto inBytes = genlog("bytes.log", c.bytes);
    ASSERT_EQ(withUnit.exitStatus, 0) << c.size << ": " << withUnit.errors;
    ASSERT_EQ(inBytes.exitStatus, 0) << c.bytes << ": " << inBytes.errors;
    std::string log = readFile(dir.file("unit.log"));
    // Whole lines of up to about 100 bytes, short of the size by less than one.
    EXPECT_LE(log.size(), std::stoull(c.bytes)) << c.size;
    EXPECT_GT(log.size() + 200, std::stoull(c.bytes)) << c.size;
    EXPECT_EQ(log, readFile(dir.file("bytes.log"))) << c.size;
  }
}

TEST_F(Genlog, SizeThatIsNoNumberOfBytesGetsTheUsage) {
  // 2^54 KiB and 2^34 GiB are 2^64 bytes, one more than 64 bits hold.
  for (const char* size : {"3X", "K", "3KB", "3 K", "-3K", "K3", "18014398509481984K",
                           "17179869184G", "18446744073709551616"}) {
    auto result = genlog("out.log", size);
    EXPECT_EQ(result.exitStatus, 2) << size;
    EXPECT_NE(result.errors.find("usage: genlog"), std::string::npos) << size;
    EXPECT_FALSE(testing_support::fileExists(dir.file("out.log"))) << size;
  }
}

} // namespace
