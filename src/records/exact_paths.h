// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

#include "records/decimal.h"

// The general paths that the number editing and reading fall back on, kept
// callable beside their fast paths so that tests, fuzz targets and
// benchmarks can hold one against the other. Internal to the records layer:
// the program calls edit_fixed_out and decimal_to_double.

namespace records {

// edit_fixed_out without its fast path: the same field, byte for byte.
void edit_fixed_out_exact(double value, int width, int digits, char* out);
// The fast path alone: true when it took the value and wrote the field
// (F20.9 and F20.10, magnitudes below 2^52 whose result fits); false, with
// nothing written, for everything else.
bool edit_fixed_fast(double value, int width, int digits, char* out);

// decimal_to_double without its fast path: the same result, bit for bit.
decimal_result decimal_to_double_exact(const char* text, std::size_t length);

// A plain decimal at `start` of a record: an optional sign, digits with at
// most one point, and optionally an exponent letter with an optional sign and
// one to four digits, followed by the end of the record or a terminator of the
// number grammar (blank, tab, comma, slash, right parenthesis). `taken` when
// it has at most 19 significant digits whose integer fits a double exactly and
// a scale from -22 to 22: then `value` is the double nearest to it (what
// decimal_to_double gives, status ok) and `end` indexes the terminator or the
// record end. Not taken says nothing about the text: the general path decides.
//   "4120867.977 1" -> 4120867.977, end 11      "1.0+5", "1e", "2*3" -> not taken
struct plain_decimal {
  double value;
  std::size_t end;
  bool taken;
};
plain_decimal read_plain_decimal(std::string_view record, std::size_t start);

}  // namespace records
