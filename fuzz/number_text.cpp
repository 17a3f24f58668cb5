// numberText and compareText against their rules written out plainly. A
// number: its 16 significant digits, rounded half up on the 8th to at most
// 7 digits, shown plain or with an exponent from 10,000,000 on or below
// 0.0000001; the forms derived from it. Two strings: their bytes in order
// as unsigned values, a string before every longer one that it begins.

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_text.h"

#include "common/number_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr std::uint64_t kTen16 = 10'000'000'000'000'000;

std::uint64_t powerOfTen(int n) {
  std::uint64_t p = 1;
  while (n-- > 0)
    p *= 10;
  return p;
}

// The text of a value whose magnitude is 0.d1...d16 x 10^exponent, with
// n16 = d1...d16.
std::string formatted(bool negative, std::uint64_t n16, int exponent) {
  std::uint64_t n8 = n16 / 100'000'000;
  std::uint64_t n7 = n8 / 10 + (n8 % 10 >= 5 ? 1 : 0);
  if (n7 == 10'000'000) {
    n7 = 1'000'000;
    ++exponent;
  }
  std::string digits = std::to_string(n7);
  while (digits.back() == '0')
    digits.pop_back();
  const int length = static_cast<int>(digits.size());
  std::string text(1, negative ? '-' : ' ');
  if (exponent > 7 || exponent - length < -7) {
    text += digits[0];
    if (length > 1)
      text += "." + digits.substr(1);
    int shown = exponent - 1;
    text += shown < 0 ? "E-" : "E+";
    if (std::abs(shown) < 10)
      text += '0';
    return text + std::to_string(std::abs(shown));
  }
  if (exponent <= 0)
    return text + "." + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
  auto whole = static_cast<std::size_t>(exponent);
  std::string integral = digits.substr(0, whole);
  integral.resize(whole, '0');
  text += integral;
  if (digits.size() > whole)
    text += "." + digits.substr(whole);
  return text;
}

std::string referenceText(double value) {
  if (value == 0)
    return " 0";
  char buffer[32];
  // d.ddddddddddddddde+XX: 16 significant digits, correctly rounded.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                           std::chars_format::scientific, 15)
                 .ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::uint64_t n16 = 0;
  for (char c : text.substr(0, 17))
    if (c != '.')
      n16 = n16 * 10 + static_cast<std::uint64_t>(c - '0');
  int magnitude = 0;
  std::from_chars(text.data() + 19, end, magnitude);
  int power = text[18] == '-' ? -magnitude : magnitude;
  return formatted(value < 0, n16, power + 1);
}

std::string referenceText(rt::Counter value) {
  if (value == 0)
    return " 0";
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  int length = static_cast<int>(std::to_string(magnitude).size());
  if (length <= 16)
    return formatted(value < 0, magnitude * powerOfTen(16 - length), length);
  std::uint64_t unit = powerOfTen(length - 16);
  std::uint64_t n16 = magnitude / unit + (magnitude % unit * 2 >= unit ? 1 : 0);
  if (n16 == kTen16)
    return formatted(value < 0, kTen16 / 10, length + 1);
  return formatted(value < 0, n16, length);
}

void checkNumbers(float single, rt::Counter counter) {
  if (std::isfinite(single)) {
    std::string text = rt::numberText(static_cast<double>(single));
    FUZZ_CHECK(text == referenceText(static_cast<double>(single)));
    FUZZ_CHECK(text.size() <= 13);
  }
  std::string text = rt::numberText(counter);
  FUZZ_CHECK(text == referenceText(counter));
  if (counter >= -(rt::Counter{1} << 53) && counter <= rt::Counter{1} << 53)
    FUZZ_CHECK(text == rt::numberText(static_cast<double>(counter)));
  FUZZ_CHECK(rt::printForm(counter) == text + " ");
  FUZZ_CHECK(rt::digitsForm(counter) == text.substr(1));
  std::string appended = "x";
  rt::appendDigitsForm(appended, counter);
  FUZZ_CHECK(appended == "x" + text.substr(1));
}

std::strong_ordering referenceOrder(std::string_view a, std::string_view b) {
  if (fuzz::byteLess(a, b))
    return std::strong_ordering::less;
  return fuzz::byteLess(b, a) ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Each string in a heap block of its own size, so that a read past its end
// is caught.
void checkOrder(const std::string& first, const std::string& second) {
  std::vector<char> a(first.begin(), first.end());
  std::vector<char> b(second.begin(), second.end());
  std::string_view x(a.data(), a.size());
  std::string_view y(b.data(), b.size());
  std::strong_ordering expected = referenceOrder(first, second);
  FUZZ_CHECK(rt::compareText(x, y) == expected);
  FUZZ_CHECK(rt::compareText(y, x) == 0 <=> expected);
  FUZZ_CHECK(rt::compareText(x, x) == std::strong_ordering::equal);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  auto single = std::bit_cast<float>(provider.ConsumeIntegral<std::uint32_t>());
  checkNumbers(single, provider.ConsumeIntegral<rt::Counter>());
  // The second string mostly shares a beginning with the first, so that
  // the order is decided late, or by the length.
  std::string a = provider.ConsumeRandomLengthString(80);
  std::string b = a;
  switch (provider.ConsumeIntegralInRange(0, 3)) {
  case 0:
    b = provider.ConsumeRandomLengthString(80);
    break;
  case 1:
    if (!b.empty())
      b[provider.ConsumeIntegralInRange<std::size_t>(0, b.size() - 1)] =
          provider.ConsumeIntegral<char>();
    break;
  case 2:
    b.resize(provider.ConsumeIntegralInRange<std::size_t>(0, b.size()));
    break;
  default:
    b += provider.ConsumeRandomLengthString(8);
    break;
  }
  checkOrder(a, b);
  return 0;
}
