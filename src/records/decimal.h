// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "records/number_scan.h"

// Decimal text to double, in the number grammar of records/number_grammar.h,
// from the one scan of records/number_scan.h:
// after one optional sign, digits with at most one point and an optional
// exponent (a letter D, E or Q in either case with an optional sign and zero
// or more digits, or a sign and digits without a letter: "1.0+5" is 100000);
// INF or INFINITY; NAN with an optional tag "(letters_digits)". Rounds to
// nearest, ties to even, producing subnormals whatever the process's flush
// mode. Does not allocate for ordinary texts and does not throw.

namespace records {

enum class decimal_status { ok, invalid, overflow };

struct decimal_result {
  double value;
  const char* end;
  decimal_status status;
};

// Converts the `length` bytes at `text` and reads no byte outside them: the
// text is the whole number, and the caller decides where it ends (a NaN tag
// with both its parentheses included). Every field is set for every outcome;
// offsets below count from `text`.
//
// ok: the whole text is a number. value: the nearest double (a signed zero
// below half the smallest subnormal; the NaN of a NAN word carries the sign
// bit unless a plus sign is written). end: text + length.
//   "1.5e3" -> 1500, end 5, ok            "-nan(a_1)" -> FFF8000000000000, end 9, ok
//
// overflow: the whole text is a number beyond the largest double. value: the
// infinity of the text's sign. end: text + length.
//   "-1e309" -> -inf, end 6, overflow
//
// invalid: the text is not a number. end: the first byte that cannot continue
// a number (the bytes before it begin one), or text + length when the text
// ends before its number is complete (length 0 included). value: +0, except
// that INF followed by a byte other than I, and INFINITY followed by
// anything, give the signed infinity, and NAN followed by anything other than
// its closed tag gives its NaN.
//   "1-2-3" -> +0, end 3 (the second sign), invalid
//   "1+"    -> +0, end 2 (the text ends before the exponent's digits), invalid
//   "INFx"  -> +inf, end 3 (the x), invalid
//   "NaN(a_1" -> FFF8000000000000, end 7 (the text ends inside the tag), invalid
//   "NaN(a)b" -> FFF8000000000000, end 6 (the b after the closed tag), invalid
decimal_result decimal_to_double(const char* text, std::size_t length);

// The conversions of a scanned number, which decimal_to_double and the list
// reader share: the fast one, and the exact one it leaves everything else to.
// Neither looks at the text again beyond the token's digit spans.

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

// The fast conversion of a valid token of the decimal form: true, with
// `value` the nearest double, when the significand has at most 19
// significant digits, fits a double exactly (at most 2^53) and the scale
// (exponent minus digits after the point) lies from -22 to 22: one product or
// quotient of two exact doubles is then the nearest double, with a single
// rounding. Both operands and the result are normal (the result lies between
// 10^-22 and 2^53 * 10^22), so flush-to-zero and denormals-are-zero modes
// cannot change it; nor can they change a zero significand, which gives the
// signed zero. False, with
// `value` untouched, for everything else (a zero with a scale beyond ±22
// included), the words too: the exact conversion gives the same double for
// what is taken.
namespace fast_detail {

// Whether the fast conversion takes a significand of at most 19 digits with
// this scale, and the double it gives.
[[gnu::always_inline]] inline bool takes(std::uint64_t significand, std::int64_t scale) {
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
  // One comparison for -22 <= scale <= 22.
  return significand <= exact_limit && static_cast<std::uint64_t>(scale + 22) <= 44;
}
[[gnu::always_inline]] inline double value_of(std::uint64_t significand, std::int64_t scale,
                                              bool negative) {
  // Exact: at most 2^53, converted as a signed integer (one instruction). A
  // zero significand gives zero, signed by the negation below.
  const auto exact = static_cast<double>(static_cast<std::int64_t>(significand));
  const double magnitude =
      scale >= 0 ? exact * exact_power_of_ten[scale] : exact / exact_power_of_ten[-scale];
  return negative ? -magnitude : magnitude;
}

}  // namespace fast_detail

[[gnu::always_inline]] inline bool fast_conversion(const number_token& token, double& value) {
  if (token.form != number_form::decimal || token.many_digits) return false;
  const std::int64_t scale = token.exponent - (token.fraction_last - token.fraction_first);
  if (!fast_detail::takes(token.significand, scale)) return false;
  value = fast_detail::value_of(token.significand, scale, token.negative);
  return true;
}

// The common number of a row ("-1185.182", "4120867", "2.", "5.1232E+05"),
// read without a token: an optional minus, at least one digit, an optional
// point and digits, at most 19 digits in all, an optional exponent of a
// letter, an optional sign and one to three digits; ended by a terminator or
// `last`, with a value the fast conversion takes. Returns the end of its
// text, where scan_token's token ends, with `value` the double that
// scan_token and fast_conversion give; nullptr, `value` untouched, for every
// other text, which the caller scans (a plus first, a sign-less point, an
// exponent without a letter or digits, a word, a repeat count, a broken
// text).
[[gnu::always_inline]] inline const char* common_number(const char* first, const char* last,
                                                        double& value) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  const char* const integer_first = p;
  std::uint64_t significand = 0;
  p = scan_detail::digit_run(p, last, significand);
  const std::ptrdiff_t integer_digits = p - integer_first;
  std::ptrdiff_t fraction_digits = 0;
  if (p != last && *p == grammar::point) {
    const char* const fraction_first = ++p;
    p = scan_detail::digit_run(p, last, significand);
    fraction_digits = p - fraction_first;
  }
  std::int64_t exponent = 0;
  if (p != last && grammar::is_exponent_letter(*p)) {
    ++p;
    const bool exponent_negative = p != last && *p == '-';
    if (p != last && grammar::is_sign(*p)) ++p;
    const char* const exponent_first = p;
    for (; p != last && p - exponent_first < 4 && grammar::is_digit(*p); ++p) {
      exponent = exponent * 10 + (*p - '0');
    }
    // No digits is a form few readers take, more than three the token's.
    if (p == exponent_first || p - exponent_first > 3) return nullptr;
    if (exponent_negative) exponent = -exponent;
  }
  const bool whole = p == last || grammar::class_of(*p) == grammar::char_class::terminator;
  const std::int64_t scale = exponent - fraction_digits;
  // One comparison for 1 to 19 digits in all.
  if (!whole || integer_digits == 0 ||
      static_cast<std::uint64_t>(integer_digits + fraction_digits - 1) >=
          static_cast<std::uint64_t>(significand_digits) ||
      !fast_detail::takes(significand, scale)) {
    return nullptr;
  }
  value = fast_detail::value_of(significand, scale, negative);
  return p;
}

// The exact conversion of a valid token (token.valid), whatever its form:
// [first, stop) as a whole number, status ok or overflow, end token.stop, as
// decimal_to_double gives for that text.
decimal_result exact_conversion(const number_token& token);

// What decimal_to_double gives for a text that is not a whole number:
// status invalid, end token.stop, value +0 or the word's infinity or NaN (see
// above), for a token whose [first, stop) is not valid, or that goes on
// after `stop`.
decimal_result refused_conversion(const number_token& token);

}  // namespace records
