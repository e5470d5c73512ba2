// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

// Decimal text to double, in the number grammar of records/number_grammar.h:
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

}  // namespace records
