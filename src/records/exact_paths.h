// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

#include "records/decimal.h"
#include "records/fixed_field_fast.h"

// The exact paths that the number editing and reading fall back on, kept
// callable beside their fast paths so that tests, fuzz targets and
// benchmarks can hold one against the other. Internal to the records layer:
// the program calls edit_fixed_out, and its list reader converts each number
// it scans through the shared conversions of decimal.h. decimal_to_double,
// their form for a whole text, and decimal_to_double_exact are called by
// tests, fuzz targets and benchmarks only, as the reference the reader's
// numbers are held against.

namespace records {

// edit_fixed_out without its fast path, edit_fixed_out_exact, is declared
// in fixed_field_fast.h, where the fast path hands over to it.
// The fast path alone: true when it took the value and wrote the field
// (F20.9 and F20.10, magnitudes below 2^52 whose result fits); false, with
// nothing written, for everything else.
bool edit_fixed_fast(double value, int width, int digits, char* out);

// decimal_to_double without its fast conversion: the same result, bit for bit.
decimal_result decimal_to_double_exact(const char* text, std::size_t length);

}  // namespace records
