// SPDX-License-Identifier: Apache-2.0
// edit_fixed_out on arbitrary bit patterns, widths and digit counts: the field
// is exactly w characters, and its text is snprintf("%.*f")'s digits under the
// field rules. Either neighbour is accepted only for a value exactly halfway
// between two results.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "records/exact_paths.h"
#include "records/fields.h"
#include "support/fp_mode.h"

namespace {

// All digits of a finite double's magnitude: at most 1074 after the point.
std::string exact_magnitude(double value) {
  static char text[1500];
  std::snprintf(text, sizeof text, "%.1100f", std::fabs(value));
  return text;
}

// The magnitude cut (not rounded) to `digits` places, with its point.
std::string truncated(const std::string& exact, int digits) {
  return exact.substr(0, exact.find('.') + 1 + digits);
}

bool is_exact_halfway(const std::string& exact, int digits) {
  const std::size_t rest = exact.find('.') + 1 + digits;
  return exact[rest] == '5' && exact.find_first_not_of('0', rest + 1) == std::string::npos;
}

// Adds one unit in the last place of a decimal text of digits and a point.
std::string increment(std::string text) {
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == '.') continue;
    if (text[i] != '9') {
      ++text[i];
      return text;
    }
    text[i] = '0';
  }
  return "1" + text;
}

// The field rules applied to a rounded magnitude.
std::string field_from(std::string magnitude, bool negative, int width) {
  const bool zero = magnitude.find_first_not_of("0.") == std::string::npos;
  const std::string sign = negative && !zero ? "-" : "";
  if (magnitude.rfind("0.", 0) == 0 &&
      sign.size() + magnitude.size() > static_cast<std::size_t>(width)) {
    magnitude.erase(0, 1);  // the 0 before the point only when it fits
  }
  const std::string body = sign + magnitude;
  if (body.size() > static_cast<std::size_t>(width)) return std::string(width, '*');
  return std::string(width - body.size(), ' ') + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, data, 8);
  const double value = std::bit_cast<double>(bits);
  const int width = 1 + data[8] % 40;
  const int digits = data[9] % width;

  char field[64];
  std::memset(field, '#', sizeof field);
  records::edit_fixed_out(value, width, digits, field);
  fuzz_check(field[width] == '#', "nothing written past the field");
  const std::string got(field, width);
  fuzz_check(got.find('#') == std::string::npos, "every column written");

  // The fast path of the run's fields against the general path it bypasses.
  {
    // In the run's floating-point mode, which must not change either.
    const test_support::scoped_run_fp_mode mode;
    for (const int fast_digits : {9, 10}) {
      char fast[20];
      char exact[20];
      if (records::edit_fixed_fast(value, 20, fast_digits, fast)) {
        records::edit_fixed_out_exact(value, 20, fast_digits, exact);
        fuzz_check(std::memcmp(fast, exact, sizeof fast) == 0, "the fast field is the exact one");
      }
    }
  }

  if (std::isnan(value) || std::isinf(value)) {
    const bool asterisks = got.find_first_not_of('*') == std::string::npos;
    fuzz_check(asterisks || got.find(std::isnan(value) ? "NaN" : "Inf") != std::string::npos,
               "NaN and infinity are named or asterisks");
    return 0;
  }
  const bool negative = std::signbit(value);
  char rounded[400];
  // '#' keeps the point when there are no digits after it, as the field does.
  std::snprintf(rounded, sizeof rounded, "%#.*f", digits, std::fabs(value));
  if (got == field_from(rounded, negative, width)) return 0;

  const std::string exact = exact_magnitude(value);
  fuzz_check(is_exact_halfway(exact, digits), "only an exact halfway value may differ");
  const std::string down = truncated(exact, digits);
  fuzz_check(got == field_from(down, negative, width) ||
                 got == field_from(increment(down), negative, width),
             "a halfway value takes one of its neighbours");
  return 0;
}
