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
static_assert(summary_label.size() == summary_label_length);
static_assert(record_length(header_items) + 1 == header_line_length);
static_assert(record_length(summary_items) + 1 == summary_line_length);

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

using fixed_fast::scaled_to_integer;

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

const edit_list header_list{header_items};
const edit_list summary_list{summary_items};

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
