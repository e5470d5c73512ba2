#pragma once

#include <cstddef>

// Decimal text to double. Accepts, after one optional sign: digits with at
// most one point and an optional exponent (a letter D, E or Q in either case
// with an optional sign and zero or more digits, or a sign and digits without
// a letter: "1.0+5" is 100000); INF or INFINITY; NAN with an optional tag
// "(letters_digits)". Rounds to nearest, ties to even, producing subnormals
// whatever the process's flush mode. Does not allocate for ordinary texts and
// does not throw.
//
//   "1.5e3" -> 1500, ok        "1e309" -> +inf, overflow
//   "1-2-3" -> +0, invalid     "-nan"  -> FFF8000000000000, ok

namespace records {

enum class decimal_status { ok, invalid, overflow };

struct decimal_result {
  double value;  // delivered for every status: +0 when invalid (except the
                 // infinity and NaN words), the signed infinity on overflow
  decimal_status status;
};

// Converts the `length` bytes at `text` (length >= 1). `record_end`, when not
// null, is the end of the record that holds the text: only a NaN tag is
// looked for beyond `text + length`, and never past `record_end`.
decimal_result decimal_to_double(const char* text, std::size_t length,
                                 const char* record_end = nullptr);

}  // namespace records
