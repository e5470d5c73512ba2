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
[[gnu::always_inline]] inline bool fast_conversion(const number_token& token, double& value) {
  if (token.form != number_form::decimal || token.many_digits) return false;
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
  const std::int64_t scale = token.exponent - (token.fraction_last - token.fraction_first);
  // One comparison for -22 <= scale <= 22.
  if (token.significand > exact_limit || static_cast<std::uint64_t>(scale + 22) > 44) return false;
  // Exact: at most 2^53, converted as a signed integer (one instruction). A
  // zero significand gives zero, signed by the negation below.
  const auto exact = static_cast<double>(static_cast<std::int64_t>(token.significand));
  const double magnitude =
      scale >= 0 ? exact * exact_power_of_ten[scale] : exact / exact_power_of_ten[-scale];
  value = token.negative ? -magnitude : magnitude;
  return true;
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
