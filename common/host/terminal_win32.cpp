// Console services for Windows hosts. Only Win32 code lives here: the
// console's own calls for its size, cursor and keys, and its characters in
// UTF-16.

#include "common/host/terminal.h"

#include "common/host/file.h"
#include "common/host/signals.h"
#include "common/host/system_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace host {

bool isTerminal(NativeHandle handle) {
  // A console answers for its mode; GetFileType would take the null device
  // for one too.
  DWORD mode = 0;
  return handle != kInvalidHandle && ::GetConsoleMode(handle, &mode) != 0;
}

int terminalColumns(NativeHandle handle) {
  // A row of the screen buffer is as wide as its lines wrap.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(handle, &info))
    return 0;
  return info.dwSize.X;
}

bool screenIsUtf8() {
  // The console shows every character of Unicode: the programs hand it
  // their screen text as UTF-8, which reaches it as UTF-16.
  return true;
}

bool localeIsUtf8() {
  return userCodePage() == CP_UTF8;
}

std::vector<std::string> charactersInLocale(std::string_view codePage850) {
  // Outside the console a user's tools read the code page that cmd.exe
  // writes in.
  UINT codePage = userCodePage();
  std::vector<std::string> characters(codePage850.size());
  for (std::size_t i = 0; i < codePage850.size(); ++i) {
    wchar_t wide = 0;
    if (::MultiByteToWideChar(850, MB_ERR_INVALID_CHARS, &codePage850[i], 1, &wide, 1) != 1)
      continue;
    NarrowText narrow = narrowText({&wide, 1}, codePage, BestFit::No);
    if (narrow.exact)
      characters[i] = std::move(narrow.text);
  }
  return characters;
}

std::string_view textLineEnd() {
  return "\r\n";
}

int queryCursorColumn(int) {
  // The screen buffer knows its cursor; nothing has to be waited for.
  if (!isTerminal(standardInput()) || !isTerminal(standardOutput()))
    return 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(standardOutput(), &info))
    return 0;
  return info.dwCursorPosition.X + 1;
}

void discardTypeAhead(NativeHandle handle) {
  if (isTerminal(handle))
    static_cast<void>(::FlushConsoleInputBuffer(handle));
}

namespace {

// A key that changes others but is no key of its own.
bool isModifier(WORD key) {
  switch (key) {
  case VK_SHIFT:
  case VK_CONTROL:
  case VK_MENU:
  case VK_CAPITAL:
  case VK_NUMLOCK:
  case VK_SCROLL:
  case VK_LWIN:
  case VK_RWIN:
    return true;
  default:
    return false;
  }
}

} // namespace

void readOneKey(NativeHandle handle) {
  DWORD saved = 0;
  if (!::GetConsoleMode(handle, &saved))
    return;
  // Raw: one key, no echo, and Ctrl+C is a key like any other.
  static_cast<void>(::SetConsoleMode(
      handle,
      saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)));
  // A request to end the program ends the wait as well.
  constexpr DWORD kBreakLatencyMs = 100;
  while (!breakRequested()) {
    DWORD ready = ::WaitForSingleObject(handle, kBreakLatencyMs);
    if (ready == WAIT_TIMEOUT)
      continue;
    INPUT_RECORD input{};
    DWORD got = 0;
    if (ready != WAIT_OBJECT_0 || !::ReadConsoleInputW(handle, &input, 1, &got))
      break;
    if (got == 1 && input.EventType == KEY_EVENT && input.Event.KeyEvent.bKeyDown &&
        !isModifier(input.Event.KeyEvent.wVirtualKeyCode))
      break;
  }
  static_cast<void>(::SetConsoleMode(handle, saved));
}

Result<void> writeConsole(std::string_view bytes) {
  // Redirected output is written byte for byte, screen output as text.
  return writeAll(standardOutput(), {bytes.data(), bytes.size()});
}

namespace {

std::wstring consoleText(std::string_view text) {
  auto length = static_cast<int>(text.size());
  UINT codePage = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int size = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (size <= 0) {
    codePage = kTextCodePage;
    flags = 0;
    size = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0)
    ::MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), size);
  return wide;
}

// The escape sequences of the screen output move the cursor and clear the
// window where the console takes them, as a terminal does.
void takeEscapeSequences(NativeHandle handle) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode) && !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    static_cast<void>(::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT |
                                                   ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

} // namespace

Result<void> writeToConsole(NativeHandle handle, std::string_view text) {
  if (text.empty())
    return {};
  takeEscapeSequences(handle);
  std::wstring wide = consoleText(text);
  // In pieces that any console takes, never between the two halves of a
  // character.
  constexpr std::size_t kPiece = 8192;
  std::wstring_view rest(wide);
  while (!rest.empty()) {
    std::size_t take = std::min(rest.size(), kPiece);
    if (take < rest.size() && rest[take - 1] >= 0xD800 && rest[take - 1] <= 0xDBFF)
      --take;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(take), &written, nullptr))
      return fromLastError();
    if (written == 0)
      return ErrorKind::IoError; // the console took nothing, with no error code
    rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
  }
  return {};
}

} // namespace host
