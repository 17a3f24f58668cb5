/*
 * Builds JSON object members as text appended to a caller's string. appendMember and appendFlag
 * write the key through appendKey, which puts a comma first unless the string is empty, so each
 * object starts from an empty string and the caller adds the braces. Keys and string values both
 * pass through appendString.
 */
#include "logsan/json_text.h"

#include "common/code_page.h"

namespace logsan::json {

namespace {

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 character at the start of `bytes`, or 0 when
// they start with none: no overlong form, no surrogate, nothing above
// U+10FFFF.
std::size_t characterLength(std::string_view bytes) {
  // Reads the first byte unchecked, so `bytes` must not be empty.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes. The size test
  // must come before the loop, which reads up to `length` bytes.
  if (lead < 0xC2 || lead > 0xF4 || bytes.size() < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i)
    if (!isContinuation(at(i)))
      return 0;
  unsigned char second = at(1);
  // The second byte alone decides these cases: ED A0 80 would be the surrogate U+D800, and F4 90
  // 80 80 would be U+110000.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

void appendEscaped(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[code >> 4];
  out += kHex[code & 0xF];
}

} // namespace

void appendString(std::string& out, std::string_view bytes) {
  out += '"';
  for (std::size_t i = 0; i < bytes.size();) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F)
          appendEscaped(out, byte);
        else
          out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    if (std::size_t length = characterLength(bytes.substr(i)); length != 0) {
      // The controls U+0080 to U+009F are escaped as those below U+0020.
      if (byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0)
        appendEscaped(out, static_cast<unsigned char>(bytes[i + 1]));
      else
        out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    // Only one byte is consumed, so a broken sequence is tried afresh from its next byte: in E2 41
    // the E2 is converted alone and the 41 stays an A.
    out += rt::codePageToUtf8(byte);
    ++i;
  }
  out += '"';
}

namespace {

// The comma before a member that follows another, and `"key":`.
void appendKey(std::string& out, std::string_view key) {
  if (!out.empty())
    out += ',';
  appendString(out, key);
  out += ':';
}

} // namespace

void appendMember(std::string& out, std::string_view key, std::string_view bytes) {
  appendKey(out, key);
  appendString(out, bytes);
}

void appendMember(std::string& out, std::string_view key, std::uint64_t value) {
  appendKey(out, key);
  out += std::to_string(value);
}

void appendFlag(std::string& out, std::string_view key) {
  appendKey(out, key);
  out += "true";
}

} // namespace logsan::json
