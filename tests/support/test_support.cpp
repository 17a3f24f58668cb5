// What the tests need on every host: file contents as bytes, argument
// arrays and the texts of the expectations.

#include "tests/support/test_support.h"

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, as an empty file does.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

bool fileExists(const std::string& path) {
  return fs::exists(path);
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the array and stay
// unmodified. The closing null marks the end for execve.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

namespace {

// The German letters of a UTF-8 text as the bytes of a single-byte
// character set, in the order ä ö ü Ä Ö Ü ß.
std::string withLetters(std::string_view utf8, std::string_view bytes) {
  static constexpr std::string_view kLetters[] = {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::string_view* letter =
        std::find_if(std::begin(kLetters), std::end(kLetters),
                     [&](std::string_view l) { return utf8.substr(i).starts_with(l); });
    if (letter == std::end(kLetters)) {
      out += utf8[i++];
    } else {
      out += bytes[static_cast<std::size_t>(letter - std::begin(kLetters))];
      i += letter->size();
    }
  }
  return out;
}

} // namespace

std::string cp850(std::string_view utf8) {
  return withLetters(utf8, "\x84\x94\x81\x8E\x99\x9A\xE1");
}

std::string latin1(std::string_view utf8) {
  return withLetters(utf8, "\xE4\xF6\xFC\xC4\xD6\xDC\xDF");
}

// The last line gets its CR LF too: {"", "a"} gives "\r\na\r\n", while an empty list gives an
// empty string.
std::string crlfLines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

} // namespace testing_support
