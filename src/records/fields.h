// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "records/field_widths.h"
#include "records/fixed_field_fast.h"
#include "records/outcome.h"

// Fixed-column records: an edit list places fields of fixed width one after
// another from column 1, with no separator. Field kinds: text (Aw), integer
// (Iw), fixed-point decimal (Fw.d) and literal text. Editing never fails; a
// value too wide for its field fills it with asterisks.
//
//   1.5 as F20.10   -> "        1.5000000000"
//   -5 as I6        -> "    -5"
//   1234567 as I6   -> "******"

namespace records {

enum class field_kind { literal, text, integer, fixed };

struct edit_item {
  field_kind kind;
  int repeat = 1;            // fields of this kind in a row
  int width = 0;             // characters per field
  int digits = 0;            // digits after the point (fixed only)
  std::string_view literal;  // text of a literal item
};

using edit_list = std::span<const edit_item>;

// A summary's label, before its count.
inline constexpr std::size_t summary_label_length = 19;

// Each list's line: its record and the line feed.
inline constexpr std::size_t header_line_length = header_width + 1;
inline constexpr std::size_t summary_line_length =
    summary_label_length + summary_count_width + 2 * summary_width + 1;
inline constexpr std::size_t resampled_line_length = 3 * resampled_width + 1;
inline constexpr std::size_t max_line_length =
    std::max({header_line_length, summary_line_length, resampled_line_length});

// The run's two lists: A80; " n, deltaz, zmin = " I6 2F20.10. The resampled
// records (3F20.9) are built by the run's record loop, field by field.
extern const edit_list header_list;
extern const edit_list summary_list;

// One value per field position: text for A, a 32-bit integer for I, a double for F.
using field_value = std::variant<std::span<const char>, std::int32_t, double>;

// Builds the record from `values` and its line feed into `line`, which has
// room for max_line_length bytes; returns the line's length.
//   header_list, "TITLE" -> "TITLE" and 75 blanks, then '\n': 81
std::size_t edit_line(edit_list list, std::span<const field_value> values, std::span<char> line);

// Fetches exactly one record and edits its text fields, from column 1, into
// `targets` in order. On end of file or error no target is changed.
outcome read_fields(int unit, edit_list list, std::span<const std::span<char>> targets);

// Field editors: pure functions that do not allocate. Each output editor
// writes exactly `width` characters to `out` and nothing else; a number too
// long for its field becomes `width` asterisks. Widths are 1 to max_field_width.
inline constexpr int max_field_width = 80;

// Text: right-justified when the text is shorter than the field, else its first
// `width` bytes, copied byte for byte.
void edit_text_out(std::span<const char> text, int width, char* out);
// Integer: right-justified digits with a leading minus when negative.
//   0 as I6 -> "     0"   -2147483648 as I11 -> "-2147483648"   -123456 as I6 -> "******"
void edit_integer_out(std::int32_t value, int width, char* out);
// Fixed point: the exact value of the double (every digit of its binary
// value, no cut to 17 significant digits) rounded to `digits` places after the
// point; a value exactly halfway between two results may take either. No sign
// on a rounded zero, no plus sign; the 0 before the point only when it fits;
// "NaN" for any NaN; "Infinity" or "-Infinity", else "Inf" or "-Inf" when that
// fits. Locale-independent: the point is always a period.
//   1.5 as F20.10    -> "        1.5000000000"
//   -1e-12 as F20.10 -> "        0.0000000000"
//   0.5 as F3.2      -> ".50"
//   1e9 as F20.10    -> "********************"
void edit_fixed_out(double value, int width, int digits, char* out);
// The same field for the run's formats F20.9 and F20.10, with the common
// case inline: for a loop that edits one such field per record.
template <int width, int digits>
[[gnu::always_inline]] inline void edit_fixed_out(double value, char* out) {
  static_assert(width == fixed_field_width && (digits == 9 || digits == 10));
  if (!fixed_fast::field<digits>(value, out)) edit_fixed_out_exact(value, width, digits, out);
}
// Text input: the record's first `width` columns (blanks past its end) into
// `target`, blank-filled when the target is longer, its rightmost part when shorter.
void edit_text_in(std::string_view record, int width, std::span<char> target);

}  // namespace records
