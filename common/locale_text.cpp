/*
 * Turns code-page text with CR LF line ends into the bytes the user's locale or terminal expects.
 * A form is a table of 128 replacements for the bytes from 0x80 on plus a line end, filled in the
 * constructor and only read afterwards. All conversion runs through Stream; text() is a stream fed
 * one part and then finished.
 */
#include "common/locale_text.h"

#include "common/code_page.h"
#include "common/host/terminal.h"
#include "common/text_bytes.h"

#include <vector>

namespace rt {

namespace {

constexpr unsigned char kFirstUpper = 0x80;

LocaleForm makeUserForm() {
  LocaleForm::UpperHalf characters;
  if (host::localeIsUtf8())
    return LocaleForm(LocaleForm::Charset::Utf8, characters, host::textLineEnd());
  std::string bytes;
  for (unsigned byte = kFirstUpper; byte <= 0xFF; ++byte)
    bytes += static_cast<char>(byte);
  std::vector<std::string> converted = host::charactersInLocale(bytes);
  // Entries the host does not return stay empty, and the constructor then keeps those bytes as
  // they are.
  for (std::size_t i = 0; i < characters.size() && i < converted.size(); ++i)
    characters[i] = std::move(converted[i]);
  return LocaleForm(LocaleForm::Charset::Other, characters, host::textLineEnd());
}

} // namespace

LocaleForm::LocaleForm(Charset charset, const UpperHalf& other, std::string_view lineEnd)
    : lineEnd_(lineEnd) {
  for (std::size_t i = 0; i < upperHalf_.size(); ++i) {
    auto byte = static_cast<unsigned char>(kFirstUpper + i);
    upperHalf_[i] = charset == Charset::Utf8 ? std::string(codePageToUtf8(byte))
                    : other[i].empty()       ? std::string(1, static_cast<char>(byte))
                                             : other[i];
  }
}

const LocaleForm& LocaleForm::user() {
  static const LocaleForm form = makeUserForm();
  return form;
}

const LocaleForm& LocaleForm::screen() {
  if (host::screenIsUtf8() == host::localeIsUtf8())
    return user();
  static const LocaleForm form(Charset::Utf8, {}, host::textLineEnd());
  return form;
}

std::string LocaleForm::text(std::string_view text) const {
  std::string out;
  Stream stream(*this);
  stream.append(text, out);
  stream.finish(out);
  return out;
}

void LocaleForm::Stream::append(std::string_view part, std::string& out) {
  out.reserve(out.size() + part.size() + part.size() / 8);
  std::size_t i = 0;
  // An empty part leaves the CR held. A leading LF is consumed here, so the loop starts at 1;
  // another byte, even a second CR, is left to the loop.
  if (heldCr_ && !part.empty()) {
    heldCr_ = false;
    if (part.front() == kLF) {
      out += form_.lineEnd_;
      i = 1;
    } else {
      out += kCR;
    }
  }
  while (i < part.size()) {
    // A run of bytes that stay as they are goes over at once.
    std::size_t plain = i;
    while (plain < part.size() && part[plain] != kCR &&
           static_cast<unsigned char>(part[plain]) < kFirstUpper)
      ++plain;
    out.append(part.substr(i, plain - i));
    i = plain;
    if (i == part.size())
      break;
    auto byte = static_cast<unsigned char>(part[i]);
    if (byte != static_cast<unsigned char>(kCR)) {
      // The run above stops only at a CR or a byte from 0x80 on, so this index cannot go below 0.
      out += form_.upperHalf_[byte - kFirstUpper];
      ++i;
    } else if (i + 1 == part.size()) {
      heldCr_ = true;
      ++i;
    } else if (part[i + 1] == kLF) {
      out += form_.lineEnd_;
      i += 2;
    } else {
      out += kCR;
      ++i;
    }
  }
}

// Without this call a CR at the very end of the input would be lost.
void LocaleForm::Stream::finish(std::string& out) {
  if (heldCr_)
    out += kCR;
  heldCr_ = false;
}

} // namespace rt
