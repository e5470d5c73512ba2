// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/number_grammar.h"

// The fast path of the decimal conversion, inline so that the list reader
// reads a plain decimal straight from the record without a call. Internal
// to the records layer; decimal_to_double uses it too.

namespace records {
namespace plain {

// 10^0 to 10^22: every power of ten that a double holds exactly.
inline constexpr std::array<double, 23> make_exact_powers() {
  std::array<double, 23> powers{};
  double power = 1.0;
  for (double& p : powers) {
    p = power;
    power *= 10.0;
  }
  return powers;
}
inline constexpr std::array<double, 23> exact_power_of_ten = make_exact_powers();

// Written exponents of more digits than this leave the fast path.
inline constexpr int fast_exponent_digits = 4;

struct number {
  double value;
  const char* end;  // the first byte after the number
  bool taken;
};

// The fast path, in one pass over the text: an optional sign, digits with at
// most one point, and optionally an exponent letter with an optional sign and
// one to four digits; it stops at the first byte that does not continue such
// a number. Taken when the significand has at most 19 significant digits,
// fits a double exactly (below 2^53) and the scale lies from -22 to 22: one
// product or quotient of two exact doubles is then the nearest double, with a
// single rounding. Both operands and the result are normal (the result lies
// between 10^-22 and 2^53 * 10^22), so the run's flush-to-zero and
// denormals-are-zero modes cannot change it. Everything else is refused and
// left to the exact path, which gives the same double for what is taken.
[[gnu::always_inline]] inline number convert(const char* p, const char* last) {
  const number refused{0.0, p, false};
  bool negative = false;
  if (p != last && grammar::is_sign(*p)) {
    negative = *p == '-';
    ++p;
  }
  // The digits before and after the point, as one integer; it wraps beyond
  // 19 digits, which are refused below.
  std::uint64_t significand = 0;
  const char* const integer_first = p;
  for (; p != last; ++p) {
    const std::uint64_t digit = static_cast<unsigned char>(*p) - std::uint64_t{'0'};
    if (digit > 9) break;
    significand = significand * 10 + digit;
  }
  const std::int64_t integer_digits = p - integer_first;
  std::int64_t fraction_digits = 0;
  if (p != last && *p == grammar::point) {
    const char* const fraction_first = ++p;
    for (; p != last; ++p) {
      const std::uint64_t digit = static_cast<unsigned char>(*p) - std::uint64_t{'0'};
      if (digit > 9) break;
      significand = significand * 10 + digit;
    }
    fraction_digits = p - fraction_first;
  }
  if (integer_digits + fraction_digits == 0) return refused;
  if (integer_digits + fraction_digits > 19) {
    // Leading zeros do not count.
    std::int64_t significant = integer_digits + fraction_digits;
    for (const char* q = integer_first; q != p && (*q == '0' || *q == grammar::point); ++q)
      significant -= *q == '0' ? 1 : 0;
    if (significant > 19) return refused;
  }

  int exponent = 0;
  if (p != last && grammar::is_exponent_letter(*p)) {
    ++p;
    bool exponent_negative = false;
    if (p != last && grammar::is_sign(*p)) {
      exponent_negative = *p == '-';
      ++p;
    }
    int exponent_digits = 0;
    for (; p != last && grammar::is_digit(*p); ++p) {
      if (++exponent_digits > fast_exponent_digits) return refused;
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_digits == 0) return refused;
    if (exponent_negative) exponent = -exponent;
  }

  if (significand == 0) {
    return {std::bit_cast<double>(negative ? std::uint64_t{1} << 63 : 0), p, true};
  }
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
  const std::int64_t scale = exponent - fraction_digits;
  if (significand > exact_limit || scale < -22 || scale > 22) return refused;
  // Exact: at most 2^53, converted as a signed integer (one instruction).
  const auto exact = static_cast<double>(static_cast<std::int64_t>(significand));
  const double magnitude =
      scale >= 0 ? exact * exact_power_of_ten[scale] : exact / exact_power_of_ten[-scale];
  return {negative ? -magnitude : magnitude, p, true};
}

}  // namespace plain

// A plain decimal at `start` of a record: an optional sign, digits with at
// most one point, and optionally an exponent letter with an optional sign and
// one to four digits, followed by the end of the record or a terminator of the
// number grammar (blank, tab, comma, slash, right parenthesis). `taken` when
// it has at most 19 significant digits whose integer fits a double exactly and
// a scale from -22 to 22: then `value` is the double nearest to it (what
// decimal_to_double gives, status ok) and `end` indexes the terminator or the
// record end. Not taken says nothing about the text: the exact path decides.
//   "4120867.977 1" -> 4120867.977, end 11      "1.0+5", "1e", "2*3" -> not taken
struct plain_decimal {
  double value;
  std::size_t end;
  bool taken;
};
inline plain_decimal read_plain_decimal(std::string_view record, std::size_t start) {
  const char* first = record.data() + start;
  const char* last = record.data() + record.size();
  const plain::number number = plain::convert(first, last);
  if (!number.taken || (number.end != last && !grammar::is_terminator(*number.end))) {
    return {0.0, start, false};
  }
  return {number.value, static_cast<std::size_t>(number.end - record.data()), true};
}

}  // namespace records
