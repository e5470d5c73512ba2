// SPDX-License-Identifier: Apache-2.0
// The fast path's bodies that are not inline: its rare cases, and the fast
// path alone for the tests, fuzz targets and benchmarks that hold it
// against the exact path.
#include "records/fixed_field_fast.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "records/exact_paths.h"

namespace records {

namespace fixed_fast {

bool small_magnitude_field(std::uint64_t bits, int digits, char* out) {
  constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
  // Below 2^-11: the integer part is zero and no carry reaches it.
  const std::uint64_t fraction =
      *scaled_to_integer(std::bit_cast<double>(bits & ~sign_bit), digits);
  const bool minus = (bits & sign_bit) != 0 && fraction != 0;
  if (digits == 9) {
    put_narrow_field<9>(0, fraction, minus, out);
  } else {
    put_narrow_field<10>(0, fraction, minus, out);
  }
  return true;
}

bool wide_integer_field(std::uint64_t integer, std::uint64_t fraction, bool minus, int digits,
                        char* out) {
  const int integer_digits = fixed_field_width - 1 - digits;
  if (integer >= power_of_ten[minus ? integer_digits - 1 : integer_digits]) return false;
  char* const point = out + integer_digits;
  if (digits == 9) {
    put_point_and_fraction<9>(fraction, point);
  } else {
    put_point_and_fraction<10>(fraction, point);
  }
  const std::uint64_t high = integer / power_of_ten[8];
  const std::uint64_t word = eight_digit_values(integer - high * power_of_ten[8]) | zero_bytes;
  std::memcpy(point - 8, &word, 8);
  // One or two more digits and the sign in the columns before the eight.
  std::memset(out, ' ', integer_digits - 8);
  char* next = point - 8;
  if (high >= 10) {
    next -= 2;
    std::memcpy(next, digit_pairs.data() + 2 * high, 2);
  } else {
    *--next = static_cast<char>('0' + high);
  }
  if (minus) *--next = '-';
  return true;
}

}  // namespace fixed_fast

bool edit_fixed_fast(double value, int width, int digits, char* out) {
  if (width != fixed_field_width) return false;
  if (digits == 9) return fixed_fast::field<9>(value, out);
  if (digits == 10) return fixed_fast::field<10>(value, out);
  return false;
}

}  // namespace records
