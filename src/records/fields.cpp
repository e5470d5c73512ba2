// SPDX-License-Identifier: Apache-2.0
#include "records/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "records/exact_paths.h"
#include "records/unit.h"

namespace records {
namespace {

constexpr edit_item header_items[] = {{field_kind::text, 1, header_width, 0, {}}};
constexpr std::string_view summary_label = " n, deltaz, zmin = ";
constexpr edit_item summary_items[] = {
    {field_kind::literal, 1, 0, 0, summary_label},
    {field_kind::integer, 1, summary_count_width, 0, {}},
    {field_kind::fixed, 2, summary_width, summary_digits, {}},
};
constexpr edit_item resampled_items[] = {
    {field_kind::fixed, 3, resampled_width, resampled_digits, {}}};

// Columns of the record a list builds; every field within the editors' widths.
template <std::size_t n>
constexpr std::size_t record_length(const edit_item (&items)[n]) {
  std::size_t length = 0;
  for (const edit_item& item : items) {
    if (item.kind == field_kind::literal) {
      length += item.literal.size();
    } else if (item.width < 1 || item.width > max_field_width || item.repeat < 1) {
      return 0;
    } else {
      length += static_cast<std::size_t>(item.repeat) * item.width;
    }
  }
  return length;
}
static_assert(record_length(header_items) == header_width);
static_assert(record_length(summary_items) ==
              summary_label.size() + summary_count_width + 2 * summary_width);
static_assert(record_length(resampled_items) == 3 * resampled_width);
static_assert(summary_label.size() == summary_label_length);
static_assert(record_length(header_items) + 1 == header_line_length);
static_assert(record_length(summary_items) + 1 == summary_line_length);
static_assert(record_length(resampled_items) + 1 == resampled_line_length);

// fit_limit[k] is a double no smaller than 10^k and below 10^(k+1). A
// magnitude at or above it has more than k integer digits once rounded, which
// settles the asterisk fill of a field with room for only k of them without
// producing a digit. Up to 10^22 the powers of ten are exact doubles; above,
// the product of up to 57 roundings is pushed up past any error it can carry.
constexpr std::array<double, max_field_width> make_fit_limits() {
  std::array<double, max_field_width> limits{};
  double power = 1.0;
  for (int k = 0; k < max_field_width; ++k) {
    limits[k] = k <= 22 ? power : power * (1.0 + 0x1p-40);
    power *= 10.0;
  }
  return limits;
}
constexpr std::array<double, max_field_width> fit_limit = make_fit_limits();

void fill_asterisks(int width, char* out) { std::fill_n(out, width, '*'); }

using fixed_fast::power_of_ten;
using fixed_fast::uint128;

// The magnitude times 10^digits, rounded to the nearest integer (ties to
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

// Writes the magnitude rounded to `digits` places as to_chars(fixed, digits)
// would ("12.50", "0.05", "3" for no digits) and returns the end, or nullptr
// when [first, last) is too small. to_chars on the double is exact but slow
// (it works through tables for any exponent); for the values that fit a
// field of ordinary width, exact 128-bit scaling and to_chars on the integer
// give the same text several times faster.
char* fixed_digits(double magnitude, int digits, char* first, char* last) {
  const std::optional<std::uint64_t> scaled = scaled_to_integer(magnitude, digits);
  if (!scaled) {
    const auto [end, error] =
        std::to_chars(first, last, magnitude, std::chars_format::fixed, digits);
    return error == std::errc{} ? end : nullptr;
  }
  std::array<char, 20> integer;
  char* const integer_end =
      std::to_chars(integer.data(), integer.data() + integer.size(), *scaled).ptr;
  const std::size_t count = integer_end - integer.data();
  // Zeros ahead of the integer's digits when it has no more than `digits` of
  // them, so that there is one digit before the point.
  const std::size_t padded = std::max<std::size_t>(count, digits + 1);
  if (padded + 1 > static_cast<std::size_t>(last - first)) return nullptr;
  char* next = std::fill_n(first, padded - count, '0');
  next = std::copy(integer.data(), integer_end, next);
  if (digits == 0) return next;
  char* const point = next - digits;
  std::memmove(point + 1, point, digits);
  *point = '.';
  return next + 1;
}

void right_justify(std::string_view text, int width, char* out) {
  if (text.size() > static_cast<std::size_t>(width)) return fill_asterisks(width, out);
  const std::size_t pad = width - text.size();
  std::fill_n(out, pad, ' ');
  std::memcpy(out + pad, text.data(), text.size());
}

}  // namespace

bool fixed_fast::small_magnitude_field(std::uint64_t bits, int digits, char* out) {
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

bool fixed_fast::wide_integer_field(std::uint64_t integer, std::uint64_t fraction, bool minus,
                                    int digits, char* out) {
  const int integer_digits = 20 - 1 - digits;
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

const edit_list header_list{header_items};
const edit_list summary_list{summary_items};
const edit_list resampled_list{resampled_items};

void edit_text_out(std::span<const char> text, int width, char* out) {
  const std::size_t w = width;
  if (w > text.size()) {
    std::fill_n(out, w - text.size(), ' ');
    std::memcpy(out + (w - text.size()), text.data(), text.size());
  } else {
    std::memcpy(out, text.data(), w);
  }
}

void edit_integer_out(std::int32_t value, int width, char* out) {
  std::array<char, 16> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  right_justify({digits.data(), result.ptr}, width, out);
}

// The fixed fields of the run's lists, F20.9 and F20.10, have a fast path.
bool edit_fixed_fast(double value, int width, int digits, char* out) {
  if (width == 20 && digits == 9) return fixed_fast::field<9>(value, out);
  if (width == 20 && digits == 10) return fixed_fast::field<10>(value, out);
  return false;
}

void edit_fixed_out(double value, int width, int digits, char* out) {
  if (!edit_fixed_fast(value, width, digits, out)) edit_fixed_out_exact(value, width, digits, out);
}

void edit_fixed_out_exact(double value, int width, int digits, char* out) {
  assert(width >= 1 && width <= max_field_width);
  assert(digits >= 0);
  if (std::isnan(value)) return right_justify("NaN", width, out);
  if (std::isinf(value)) {
    const bool negative = std::signbit(value);
    const std::string_view full = negative ? "-Infinity" : "Infinity";
    const std::string_view shortened = negative ? "-Inf" : "Inf";
    return right_justify(full.size() <= static_cast<std::size_t>(width) ? full : shortened, width,
                         out);
  }

  // The point and the fraction alone need digits + 1 columns; the integer
  // part needs at least one more once the magnitude reaches 10^(width-digits-1).
  const double magnitude = std::fabs(value);
  if (digits >= width || magnitude >= fit_limit[width - digits - 1]) {
    return fill_asterisks(width, out);
  }

  // Below the limit the unsigned text is at most width + 2 characters: one
  // integer digit beyond the limit's and one more from a carry.
  std::array<char, max_field_width + 2> text;
  const char* const end = fixed_digits(magnitude, digits, text.data(), text.data() + text.size());
  if (end == nullptr) return fill_asterisks(width, out);

  // No point for zero digits, else exactly `digits` after it.
  const char* const fraction = digits == 0 ? end : end - digits;
  const char* const integer_end = digits == 0 ? end : fraction - 1;
  const char* const begin = text.data();
  const std::size_t integer_digits = integer_end - begin;
  const bool below_one = integer_digits == 1 && text[0] == '0';
  const bool rounded_zero =
      below_one && std::all_of(fraction, end, [](char c) { return c == '0'; });

  const bool minus = std::signbit(value) && !rounded_zero;
  std::size_t length = (minus ? 1 : 0) + (below_one ? 0 : integer_digits) + 1 + digits;
  const bool leading_zero = below_one && length < static_cast<std::size_t>(width);
  if (leading_zero) ++length;
  if (length > static_cast<std::size_t>(width)) return fill_asterisks(width, out);

  char* next = out;
  next = std::fill_n(next, width - length, ' ');
  if (minus) *next++ = '-';
  if (!below_one) next = std::copy(begin, integer_end, next);
  if (leading_zero) *next++ = '0';
  *next++ = '.';
  std::copy(fraction, end, next);
}

void edit_text_in(std::string_view record, int width, std::span<char> target) {
  const std::size_t w = width;
  const std::size_t taken = std::min(record.size(), w);
  if (target.size() >= w) {
    std::copy_n(record.begin(), taken, target.begin());
    std::fill(target.begin() + taken, target.end(), ' ');
    return;
  }
  // The rightmost target.size() characters of the blank-filled field.
  for (std::size_t i = 0; i < target.size(); ++i) {
    const std::size_t column = w - target.size() + i;
    target[i] = column < record.size() ? record[column] : ' ';
  }
}

std::size_t edit_line(edit_list list, std::span<const field_value> values, std::span<char> line) {
  const std::span<char> record = line;
  std::size_t length = 0;
  std::size_t next_value = 0;
  for (const edit_item& item : list) {
    if (item.kind == field_kind::literal) {
      assert(length + item.literal.size() <= record.size());
      std::memcpy(record.data() + length, item.literal.data(), item.literal.size());
      length += item.literal.size();
      continue;
    }
    for (int r = 0; r < item.repeat; ++r) {
      assert(next_value < values.size());
      assert(length + item.width <= record.size());
      const field_value& value = values[next_value++];
      char* out = record.data() + length;
      switch (item.kind) {
        case field_kind::text:
          edit_text_out(std::get<std::span<const char>>(value), item.width, out);
          break;
        case field_kind::integer:
          edit_integer_out(std::get<std::int32_t>(value), item.width, out);
          break;
        case field_kind::fixed:
          edit_fixed_out(std::get<double>(value), item.width, item.digits, out);
          break;
        case field_kind::literal: break;
      }
      length += item.width;
    }
  }
  assert(next_value == values.size());
  assert(length < record.size());
  record[length] = '\n';
  return length + 1;
}

outcome write_fields(int unit, edit_list list, std::span<const field_value> values) {
  // The record and room for its line feed: written from here as it stands.
  std::array<char, max_line_length> line;
  const std::size_t length = edit_line(list, values, line);
  return write_line(unit, {line.data(), length});
}

outcome read_fields(int unit, edit_list list, std::span<const std::span<char>> targets) {
  std::string_view record;
  const outcome fetched = read_record(unit, record);
  if (!fetched.is_done()) return fetched;
  std::size_t column = 0;
  std::size_t next_target = 0;
  for (const edit_item& item : list) {
    assert(item.kind == field_kind::text);
    for (int r = 0; r < item.repeat; ++r) {
      assert(next_target < targets.size());
      const std::string_view rest =
          column < record.size() ? record.substr(column) : std::string_view{};
      edit_text_in(rest, item.width, targets[next_target++]);
      column += item.width;
    }
  }
  return fetched;
}

}  // namespace records
