// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "records/field_widths.h"

// The fast path of the fixed fields of the run's lists, F20.9 and F20.10:
// laid straight into the field from the exact scaled integer, inline, so that
// a loop that edits one such field per record pays no call for it. What this
// does not cover goes to the exact path, edit_fixed_out_exact below, once.

namespace records::fixed_fast {

__extension__ using uint128 = unsigned __int128;

constexpr std::array<std::uint64_t, 20> make_powers_of_ten() {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}
inline constexpr std::array<std::uint64_t, 20> power_of_ten = make_powers_of_ten();

// "00", "01", ... "99": two digits at a time.
constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
inline constexpr std::array<char, 200> digit_pairs = make_digit_pairs();

// The 8 digits of `value` (below 10^8, leading zeros included) as the bytes
// of a little-endian word, first digit lowest, each byte the digit's value
// (not yet its character). The value splits into two 4-digit lanes of 32
// bits, each into two 2-digit lanes of 16 bits, each into two digits of 8
// bits, with one product for the quotients of all lanes at once; a lane x
// with quotient q and remainder r = x - q * b becomes q + r * 2^s, which is
// x * 2^s - q * (b * 2^s - 1): a shift, a product and a subtraction, never
// negative in any lane, so no borrow crosses one. The quotients
// ((x * 109951163) >> 40 is x / 10^4 below 10^8, (x * 10486) >> 20 is x / 100
// below 10^4, (x * 103) >> 10 is x / 10 below 100) and the whole were checked
// for every value below 10^8.
[[gnu::always_inline]] inline std::uint64_t eight_digit_values(std::uint64_t value) {
  const std::uint64_t high = (value * 109951163) >> 40;
  std::uint64_t lanes = (value << 32) - high * ((std::uint64_t{10000} << 32) - 1);
  const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007F;
  lanes = (lanes << 16) - hundreds * ((100 << 16) - 1);
  const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000F;
  return (lanes << 8) - tens * ((10 << 8) - 1);
}

// '0' in every byte: the characters of eight_digit_values.
inline constexpr std::uint64_t zero_bytes = 0x3030303030303030;

// The point and the `digits` (9 or 10) digits of `fraction`, below
// 10^digits, after it: the first one or two from the table (for nine, the
// first from value * ceil(2^57 / 10^8) >> 57, which is value / 10^8 for
// every value below 10^9, checked for all of them), the last eight from one
// word.
template <int digits>
[[gnu::always_inline]] inline void put_point_and_fraction(std::uint64_t fraction, char* point) {
  static_assert(digits == 9 || digits == 10);
  const std::uint64_t high =
      digits == 9 ? (fraction * 1441151881) >> 57 : fraction / power_of_ten[8];
  const std::uint64_t word = eight_digit_values(fraction - high * power_of_ten[8]) | zero_bytes;
  constexpr int head = digits - 8;
  *point = '.';
  if constexpr (head == 1) {
    point[1] = static_cast<char>('0' + high);
  } else {
    std::memcpy(point + 1, digit_pairs.data() + 2 * high, 2);
  }
  std::memcpy(point + 1 + head, &word, 8);
}

// The field of F20.`digits` (9 or 10) for an integer part below 10^8 and
// the fraction's `digits` digits: blanks, the sign when `minus`, the
// integer's digits (a 0 for none), the point and the fraction. The integer's
// eight columns before the point are one word of eight_digit_values whose
// leading zero bytes, counted from its lowest set bit (one forced into the
// last byte, which always stays a digit), lose '0' - ' ' each.
template <int digits>
[[gnu::always_inline]] inline void put_narrow_field(std::uint64_t integer, std::uint64_t fraction,
                                                    bool minus, char* out) {
  static_assert(std::endian::native == std::endian::little);
  // The columns before the point: 9 or 10, so a sign and 8 digits fit.
  constexpr int integer_digits = fixed_field_width - 1 - digits;
  char* const point = out + integer_digits;
  put_point_and_fraction<digits>(fraction, point);
  std::memset(out, ' ', integer_digits - 8);
  const std::uint64_t values = eight_digit_values(integer);
  const int blank_bits = std::countr_zero(values | (std::uint64_t{1} << 56)) & ~7;
  const std::uint64_t blank_mask = (std::uint64_t{1} << blank_bits) - 1;
  const std::uint64_t word = (values | zero_bytes) - (0x1010101010101010 & blank_mask);
  std::memcpy(point - 8, &word, 8);
  // The column before the first digit: a blank, or the sign.
  point[(blank_bits >> 3) - 9] = static_cast<char>(minus ? '-' : ' ');
}

// The exact scaling that the fast path's rare cases and the exact path
// share: the magnitude times 10^digits, rounded to the nearest integer (ties to
// even), when that integer fits in 64 bits and the magnitude is below 2^52.
// Exact: the significand (below 2^53) times 10^digits (below 2^64) fits in
// 128 bits, and the binary exponent becomes a shift. Works on the bits, so
// the run's denormals-are-zero mode cannot touch it.
[[gnu::always_inline]] inline std::optional<std::uint64_t> scaled_to_integer(double magnitude,
                                                                             int digits) {
  if (digits >= static_cast<int>(power_of_ten.size())) return std::nullopt;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased_exponent = static_cast<int>(bits >> 52);
  // Zero and subnormals: below 2^-1022, far below half a unit of 10^-19.
  if (biased_exponent == 0) return 0;
  constexpr std::uint64_t hidden_bit = std::uint64_t{1} << 52;
  const std::uint64_t significand = (bits & (hidden_bit - 1)) | hidden_bit;
  const int shift = 1075 - biased_exponent;  // magnitude = significand / 2^shift
  if (shift <= 0) return std::nullopt;
  const uint128 product = static_cast<uint128>(significand) * power_of_ten[digits];
  if (shift >= 118) return 0;  // product < 2^117: the quotient is below one half
  uint128 quotient = product >> shift;
  const uint128 remainder = product - (quotient << shift);
  const uint128 half = static_cast<uint128>(1) << (shift - 1);
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  if (quotient >> 64 != 0) return std::nullopt;
  return static_cast<std::uint64_t>(quotient);
}

// The rare cases of field below, out of line (fixed_field_fast.cpp): a magnitude below 2^-11, and
// an integer part of 10^8 or more (false, having written nothing, when it
// does not fit).
bool small_magnitude_field(std::uint64_t bits, int digits, char* out);
bool wide_integer_field(std::uint64_t integer, std::uint64_t fraction, bool minus, int digits,
                        char* out);

// F20.`digits` (9 or 10) of `value` as edit_fixed_out writes it, or false,
// having written nothing, for what it does not cover: NaN, infinities,
// magnitudes of 2^52 and more, and results too long for the field (the
// asterisk fill). With the magnitude as significand / 2^shift, the integer
// part is the significand shifted and the fraction its low bits; moved to
// the top of a 64-bit word, the fraction times 10^digits is one 64-by-64-bit
// product whose high half is the fraction's digits and whose low half what
// they leave, rounded to nearest with ties to even (10^digits is even, so the
// parity of the fraction's digits is that of the whole scaled result); a
// round up to 10^digits carries into the integer. Works on the bits, so the
// run's denormals-are-zero mode cannot touch it.
template <int digits>
[[gnu::always_inline]] inline bool field(double value, char* out) {
  static_assert(digits == 9 || digits == 10);
  constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
  constexpr std::uint64_t hidden_bit = std::uint64_t{1} << 52;
  constexpr std::uint64_t unit = power_of_ten[digits];
  // Magnitudes from 2^-11 to below 2^52: shifts from 63 down to 1.
  constexpr std::uint64_t smallest = std::bit_cast<std::uint64_t>(0x1p-11);
  constexpr std::uint64_t beyond = std::bit_cast<std::uint64_t>(0x1p52);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude_bits = bits & ~sign_bit;
  if (magnitude_bits - smallest >= beyond - smallest) [[unlikely]] {
    return magnitude_bits < smallest && small_magnitude_field(bits, digits, out);
  }
  const int shift = 1075 - static_cast<int>(magnitude_bits >> 52);
  const std::uint64_t significand = (magnitude_bits & (hidden_bit - 1)) | hidden_bit;
  std::uint64_t integer = significand >> shift;
  const uint128 product = static_cast<uint128>(significand << (64 - shift)) * unit;
  std::uint64_t fraction = static_cast<std::uint64_t>(product >> 64);
  const auto rest = static_cast<std::uint64_t>(product);
  // Up when the rest is above one half, or at it with an odd last digit.
  fraction += (rest | (fraction & 1)) > sign_bit ? 1 : 0;
  if (fraction == unit) [[unlikely]] {
    fraction = 0;
    ++integer;
  }
  // A result that rounds to zero has no sign.
  const bool minus = ((bits >> 63) & ((integer | fraction) != 0 ? 1 : 0)) != 0;
  if (integer >= power_of_ten[8]) [[unlikely]] {
    return wide_integer_field(integer, fraction, minus, digits, out);
  }
  put_narrow_field<digits>(integer, fraction, minus, out);
  return true;
}

}  // namespace records::fixed_fast

namespace records {

// The exact editor of a fixed field, any width and digits: where the fast
// path hands over, once, for what it does not take.
void edit_fixed_out_exact(double value, int width, int digits, char* out);

}  // namespace records
