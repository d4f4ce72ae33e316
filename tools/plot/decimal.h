// Numbers as people write them in the host program's text files (drawings and configurations),
// read alike by both, so that one number means the same in either.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

enum class Decimal {
  Number,      // read into the value
  NotANumber,  // not written as a decimal number
  TooLarge,    // beyond a double
  TooSmall,    // so near 0 that a double holds it inexactly or as 0
};

// Reads `word` as [+-]digits[.digits][e[+-]digits], with digits on at least one side of the
// point: no hexadecimal, "inf" or "nan", whatever strtod would take.
inline Decimal read_decimal(std::string_view word, double& out) {
  auto digit = [&](std::size_t i) { return i < word.size() && word[i] >= '0' && word[i] <= '9'; };
  std::size_t i = 0, digits = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  for (; digit(i); ++i) ++digits;
  if (i < word.size() && word[i] == '.')
    for (++i; digit(i); ++i) ++digits;
  if (digits == 0) return Decimal::NotANumber;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    if (++i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    if (!digit(i)) return Decimal::NotANumber;
    while (digit(i)) ++i;
  }
  if (i != word.size()) return Decimal::NotANumber;
  // strtod wants a terminated string; the words of a line are views into it.
  char small[64];
  std::string large;
  const char* text = small;
  if (word.size() < sizeof small) {
    word.copy(small, word.size());
    small[word.size()] = '\0';
  } else {
    large.assign(word);
    text = large.c_str();
  }
  errno = 0;
  out = std::strtod(text, nullptr);
  if (errno == ERANGE) return std::fabs(out) >= 1 ? Decimal::TooLarge : Decimal::TooSmall;
  return std::isfinite(out) ? Decimal::Number : Decimal::TooLarge;
}
