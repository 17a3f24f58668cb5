// The system's codes of errors for Windows hosts: Win32 error codes. The
// host gives no short names for them, only sentences in the system's
// language and code page, which a German line cannot take in: the code is
// named by its number.

#include "common/host/result.h"

namespace host {

std::string codeText(std::uint32_t code) {
  return "Windows-Fehler " + std::to_string(code);
}

} // namespace host
