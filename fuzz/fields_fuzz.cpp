// SPDX-License-Identifier: Apache-2.0
// edit_fixed_out on arbitrary bit patterns, widths and digit counts: the field
// is exactly w characters, and its text is what the snprintf oracle of
// support/fixed_field_oracle.h expects (either neighbour only for a value
// exactly halfway between two results).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "records/exact_paths.h"
#include "records/fields.h"
#include "support/fixed_field_oracle.h"
#include "support/fp_mode.h"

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

  // The fast path of the run's fields against the exact path it bypasses.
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
    // The inline editor of the run's loop against the out-of-line edit_fixed_out.
    char inline_field[20];
    char out_of_line[20];
    records::edit_fixed_out<20, 9>(value, inline_field);
    records::edit_fixed_out(value, 20, 9, out_of_line);
    fuzz_check(std::memcmp(inline_field, out_of_line, sizeof out_of_line) == 0,
               "the inline F20.9 field is the out-of-line one");
    records::edit_fixed_out<20, 10>(value, inline_field);
    records::edit_fixed_out(value, 20, 10, out_of_line);
    fuzz_check(std::memcmp(inline_field, out_of_line, sizeof out_of_line) == 0,
               "the inline F20.10 field is the out-of-line one");
  }

  if (std::isnan(value) || std::isinf(value)) {
    const bool asterisks = got.find_first_not_of('*') == std::string::npos;
    fuzz_check(asterisks || got.find(std::isnan(value) ? "NaN" : "Inf") != std::string::npos,
               "NaN and infinity are named or asterisks");
    return 0;
  }
  const test_support::fixed_field_expectation expected =
      test_support::expected_fixed_field(value, width, digits);
  fuzz_check(expected.rounded == got || !expected.down.empty(),
             "only an exact halfway value may differ");
  fuzz_check(expected.accepts(got), "a halfway value takes one of its neighbours");
  return 0;
}
