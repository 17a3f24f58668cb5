#pragma once

// The German message table shared by both tools, in code page 850, looked
// up by message number. Error number n has message number 0x1000 + n.

#include <string_view>

namespace rt {

enum MessageNumber : int {
  kMsgErrorBase = 0x1000,
  kMsgCannotShow = 0x10FF,
  kMsgEndPrompt = 0x8007,
  kMsgIn = 0x8008,
  kMsgOf = 0x8009,
  kMsgLine = 0x800A,
  kMsgModule = 0x800B,
  kMsgAtAddress = 0x800C,
  kMsgInterrupted = 0x800D,
  kMsgNoLineNumber = 0x9400,
  kMsgNoLocation = 0x9800,
};

// The text of a message; a number without an entry gives the text of
// message 0x10FF.
std::string_view messageText(int messageNumber);

} // namespace rt
