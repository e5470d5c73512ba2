#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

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

// The run's three lists: A80; " n, deltaz, zmin = " I6 2F20.10; 3F20.9.
extern const edit_list header_list;
extern const edit_list summary_list;
extern const edit_list resampled_list;

// One value per field position: text for A, a 32-bit integer for I, a double for F.
using field_value = std::variant<std::span<const char>, std::int32_t, double>;

// Builds the record from `values` and stores it with one write_record; the
// outcome is write_record's (38, 47 or 108 on failure).
outcome write_fields(int unit, edit_list list, std::span<const field_value> values);

// Fetches exactly one record and edits its text fields, from column 1, into
// `targets` in order. On end of file or error no target is changed.
outcome read_fields(int unit, edit_list list, std::span<const std::span<char>> targets);

// Field editors. Each writes exactly `width` characters to `out` and nothing else.
// Text: right-justified when the text is shorter than the field, else its first `width` bytes.
void edit_text_out(std::span<const char> text, int width, char* out);
// Integer: right-justified digits with a leading minus when negative.
void edit_integer_out(std::int32_t value, int width, char* out);
// Fixed point: the exact value of the double rounded to `digits` places after the point;
// no sign on a rounded zero; "NaN", "Infinity"; asterisks when the result does not fit.
void edit_fixed_out(double value, int width, int digits, char* out);
// Text input: the record's first `width` columns (blanks past its end) into
// `target`, blank-filled when the target is longer, its rightmost part when shorter.
void edit_text_in(std::string_view record, int width, std::span<char> target);

}  // namespace records
