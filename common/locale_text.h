#pragma once

// The programs' texts in the form of the user's locale: each code-page byte
// as its character in the locale's character set (UTF-8 for a UTF-8, C or
// POSIX locale; converted by the host for another, and the byte as it is
// where the host cannot convert it), and each CR LF as the host's line end.
// Bytes below 0x80 other than the line ends stay as they are. The host
// answers for the terminal and for what leaves through a pipe or a file
// each (host::screenIsUtf8, host::localeIsUtf8); on POSIX the two are one.

#include <array>
#include <string>
#include <string_view>

namespace rt {

class LocaleForm {
public:
  // The characters of a UTF-8 locale, or of another character set: for each
  // byte from 0x80 on its character there, empty to keep the byte.
  enum class Charset { Utf8, Other };
  using UpperHalf = std::array<std::string, 128>;
  LocaleForm(Charset charset, const UpperHalf& other, std::string_view lineEnd);

  // The form of the user's locale on this host for texts that go to a pipe
  // or a file, decided once.
  static const LocaleForm& user();
  // The form for texts that the terminal shows, decided once.
  static const LocaleForm& screen();

  // `text`, whose line ends are CR LF, in this form.
  std::string text(std::string_view text) const;

  // Converts a stream of bytes handed over in parts of any size: a CR at the
  // end of a part waits for the next one, which tells whether it ends a line.
  class Stream {
  public:
    explicit Stream(const LocaleForm& form) : form_(form) {}
    // The form of `part`, appended to `out`.
    void append(std::string_view part, std::string& out);
    // What the stream still holds back, appended to `out`.
    void finish(std::string& out);

  private:
    const LocaleForm& form_;
    bool heldCr_ = false;
  };

private:
  std::array<std::string, 128> upperHalf_;
  std::string lineEnd_;
};

} // namespace rt
