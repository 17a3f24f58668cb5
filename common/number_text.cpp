/*
 * Writes numbers as text. Doubles, and counters that are negative or reach 10,000,000, are broken
 * into a Decimal, which format rounds to 7 digits and shows in plain or exponent form. Other
 * counters are written directly, and groupedDigits stands apart and keeps every digit.
 */
#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace rt {

namespace {

// Digits d1 d2 ... (d1 not 0, no trailing zeros) of a value 0.d1d2... x 10^E.
struct Decimal {
  std::string digits;
  int exponent;
};

void dropTrailingZeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
}

// Rounds half up to `keep` digits, carrying leftwards; a carry out of the
// first digit makes the digits "1" and raises the exponent.
void roundTo(Decimal& d, std::size_t keep) {
  if (d.digits.size() <= keep)
    return;
  bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    std::size_t i = keep;
    while (i > 0 && d.digits[i - 1] == '9')
      d.digits[--i] = '0';
    if (i == 0) {
      d.digits.assign(1, '1');
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  dropTrailingZeros(d.digits);
}

std::string format(bool negative, Decimal d) {
  std::string text(1, negative ? '-' : ' ');
  // Rounding precedes the choice of form because a carry can change it: 9999999.5 becomes digit 1
  // with exponent 8 and prints as 1E+07.
  roundTo(d, 7);
  const int length = static_cast<int>(d.digits.size());
  const int power = d.exponent - length; // power of ten of the last digit
  // More than 7 places after the point also lead to the exponent form: 0.012345678 rounds to
  // 1234568 with power -8 and gives 1.234568E-02, while 0.01 stays .01.
  if (d.exponent > 7 || power < -7) {
    text += d.digits[0];
    if (length > 1) {
      text += '.';
      text.append(d.digits, 1);
    }
    int shown = d.exponent - 1;
    text += 'E';
    text += shown < 0 ? '-' : '+';
    int magnitude = shown < 0 ? -shown : shown;
    if (magnitude < 10)
      text += '0';
    text += std::to_string(magnitude);
  } else if (d.exponent > 0) {
    auto whole = static_cast<std::size_t>(d.exponent);
    if (d.digits.size() <= whole) {
      text += d.digits;
      text.append(whole - d.digits.size(), '0');
    } else {
      text.append(d.digits, 0, whole);
      text += '.';
      text.append(d.digits, whole);
    }
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-d.exponent), '0');
    text += d.digits;
  }
  return text;
}

} // namespace

std::string numberText(double value) {
  // Zero has no nonzero first digit for a Decimal; minus zero compares equal and loses its sign
  // here.
  if (value == 0.0)
    return " 0";
  // 16 significant digits, rounded: d.ddddddddddddddde+XX
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15e", std::fabs(value));
  std::string_view text(buffer);
  std::size_t e = text.find('e');
  Decimal d;
  d.digits.assign(1, text[0]);
  d.digits.append(text.substr(2, e - 2));
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is skipped.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  d.exponent = exponent + 1;
  dropTrailingZeros(d.digits);
  return format(value < 0, std::move(d));
}

namespace {

// Below 10,000,000 a counter is its decimal digits, plain.
constexpr Counter kPlainLimit = 10000000;

} // namespace

std::string numberText(Counter value) {
  if (value >= 0 && value < kPlainLimit) {
    std::string text(1, ' ');
    appendDigitsForm(text, value);
    return text;
  }
  // Negated as unsigned, since the smallest 64-bit value has no positive counterpart.
  std::uint64_t magnitude = value < 0
                                ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value)
                                : static_cast<std::uint64_t>(value);
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  Decimal d{std::string(buffer, result.ptr), 0};
  d.exponent = static_cast<int>(d.digits.size());
  // Rounded in two steps like a double, here and in format: 12345674999999999 ends with the digits
  // 1234568, not 1234567.
  roundTo(d, 16);
  dropTrailingZeros(d.digits);
  return format(value < 0, std::move(d));
}

std::string printForm(Counter value) {
  return numberText(value) + ' ';
}

std::string digitsForm(Counter value) {
  std::string text;
  appendDigitsForm(text, value);
  return text;
}

void appendDigitsForm(std::string& text, Counter value) {
  // This range must match the one in numberText, or the two would call each other without end. It
  // also keeps the digits to 7, which fit the buffer.
  if (value < 0 || value >= kPlainLimit) {
    text.append(numberText(value), 1);
    return;
  }
  char buffer[8];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

std::string groupedDigits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Going from the right, an inserted point never shifts the places still to come: 1234567 gets
  // points at 4, then at 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ".");
  return digits;
}

} // namespace rt
