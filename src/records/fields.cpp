#include "records/fields.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "records/unit.h"

namespace records {
namespace {

constexpr edit_item header_items[] = {{field_kind::text, 1, 80, 0, {}}};
constexpr edit_item summary_items[] = {
    {field_kind::literal, 1, 0, 0, " n, deltaz, zmin = "},
    {field_kind::integer, 1, 6, 0, {}},
    {field_kind::fixed, 2, 20, 10, {}},
};
constexpr edit_item resampled_items[] = {{field_kind::fixed, 3, 20, 9, {}}};

// Longest record any list builds.
constexpr std::size_t max_record_length = 80;

void right_justify(std::string_view text, int width, char* out) {
  if (text.size() > static_cast<std::size_t>(width)) {
    std::fill_n(out, width, '*');
    return;
  }
  const std::size_t pad = width - text.size();
  std::fill_n(out, pad, ' ');
  std::memcpy(out + pad, text.data(), text.size());
}

}  // namespace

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

// Plain version: the full field rules replace this.
void edit_fixed_out(double value, int width, int digits, char* out) {
  if (std::isnan(value)) return right_justify("NaN", width, out);
  if (std::isinf(value)) return right_justify(value < 0 ? "-Infinity" : "Infinity", width, out);
  std::array<char, 400> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, digits);
  right_justify({text.data(), result.ptr}, width, out);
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

outcome write_fields(int unit, edit_list list, std::span<const field_value> values) {
  std::array<char, max_record_length> record{};
  std::size_t length = 0;
  std::size_t next_value = 0;
  for (const edit_item& item : list) {
    if (item.kind == field_kind::literal) {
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
        case field_kind::text: edit_text_out(std::get<std::span<const char>>(value), item.width, out); break;
        case field_kind::integer: edit_integer_out(std::get<std::int32_t>(value), item.width, out); break;
        case field_kind::fixed: edit_fixed_out(std::get<double>(value), item.width, item.digits, out); break;
        case field_kind::literal: break;
      }
      length += item.width;
    }
  }
  return write_record(unit, {record.data(), length});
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
      const std::string_view rest = column < record.size() ? record.substr(column) : std::string_view{};
      edit_text_in(rest, item.width, targets[next_target++]);
      column += item.width;
    }
  }
  return fetched;
}

}  // namespace records
