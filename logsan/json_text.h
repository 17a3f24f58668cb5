#pragma once

// The text of logsan's JSON Lines: strings in UTF-8 and exact integers.

#include <cstdint>
#include <string>
#include <string_view>

namespace logsan::json {

// Appends `bytes` as a JSON string, with its quotes. Bytes that form UTF-8
// characters stay as they are; any other byte is taken as its character in
// code page 850, the tools' own. Quotes, backslashes and control
// characters are escaped.
void appendString(std::string& out, std::string_view bytes);

// Appends a member to the members of one object in `out`: `"key":` and
// the string `bytes`, or the number `value`, after a comma where `out`
// holds members already.
void appendMember(std::string& out, std::string_view key, std::string_view bytes);
void appendMember(std::string& out, std::string_view key, std::uint64_t value);
// Appends the member `"key":true`, as appendMember does.
void appendFlag(std::string& out, std::string_view key);

} // namespace logsan::json
