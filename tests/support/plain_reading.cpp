// SPDX-License-Identifier: Apache-2.0
#include "support/plain_reading.h"

#include "support/record_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace test_support {
namespace {

// Sorts a file's records into titles, blocks and leftover rows with one index that only moves
// forward. data_of decides each record's fate: a list of values continues the block, an empty list
// is skipped, and nullopt ends the block. It relies on tokens_of to split the record and on
// values_of and number_of to judge each token. read_plainly then gathers the values in threes and
// notes the first irregularity of each block.
constexpr int block_count = 11;
// A repeat count beyond this makes a record irregular whatever it repeats.
constexpr long long repeat_cap = 100;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> tokens_of(std::string_view record) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < record.size()) {
    while (at < record.size() && is_separator(record[at]))
      ++at;
    std::size_t end = at;
    while (end < record.size() && !is_separator(record[end]))
      ++end;
    // Separators at the end of the record leave nothing to push, and "1,,2" gives two tokens, with
    // no empty value between them.
    if (end > at) tokens.push_back(record.substr(at, end - at));
    at = end;
  }
  return tokens;
}

std::optional<double> number_of(std::string_view token) {
  std::string text(token);
  if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.erase(0, 1);
  for (char& c : text) {
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'e';
  }
  if (text.empty()) return std::nullopt;
  // "nan(chars)" is no number to a person, nor to the program's reader,
  // which ends at its parenthesis.
  if (text.find('(') != std::string::npos) return std::nullopt;
  // The exponent forms few readers take are numbers too: a sign without its
  // letter ("1.0+5" is 1.0e+5) and a letter without digits ("1e" is 1).
  std::size_t at = text[0] == '-' ? 1 : 0;
  std::size_t digits = 0;
  for (; at < text.size() && is_digit(text[at]); ++at)
    ++digits;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && is_digit(text[at]); ++at)
      ++digits;
  }
  if (digits > 0 && at < text.size()) {
    const bool letter = text[at] == 'e' || text[at] == 'E';
    if (letter && at + 1 == text.size()) {
      text.erase(at);
    } else if (!letter && (text[at] == '+' || text[at] == '-') && at + 1 < text.size() &&
               std::all_of(text.begin() + static_cast<long>(at) + 1, text.end(), is_digit)) {
      text.insert(at, "e");
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone beyond the range of a double, and
    // also for results that underflow, which are numbers all the same.
    value = std::strtod(text.c_str(), nullptr);
    if (std::isinf(value)) return std::nullopt;
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  return value;
}

// The values a token gives, or nothing when it is not a value.
std::optional<std::vector<double>> values_of(std::string_view token) {
  const std::size_t star = token.find('*');
  if (star == std::string_view::npos) {
    const std::optional<double> number = number_of(token);
    if (!number) return std::nullopt;
    return std::vector<double>{*number};
  }
  long long count = 0;
  const std::string_view digits = token.substr(0, star);
  // Nine digits at most keep the count far from overflow.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    count = count * 10 + (c - '0');
  }
  const std::optional<double> number = number_of(token.substr(star + 1));
  if (count < 1 || !number) return std::nullopt;
  // The cap bounds the memory used: "999999999*0" gives 100 values.
  return std::vector<double>(static_cast<std::size_t>(std::min(count, repeat_cap)), *number);
}

bool begins_like_a_number(std::string_view token) {
  std::size_t at = 0;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
  if (at < token.size() && token[at] == '.') ++at;
  return at < token.size() && is_digit(token[at]);
}

// The values of a data record, or nothing for a record that is none.
std::optional<std::vector<double>> data_of(std::string_view record) {
  std::vector<double> values;
  for (const std::string_view token : tokens_of(record)) {
    const std::optional<std::vector<double>> given = values_of(token);
    if (!given) {
      // "1 2 3 cm" is a data record with three values; "1 2 cm" has too few, and "1 2 3 4x" fails
      // because "4x" begins like a number.
      if (values.size() >= 3 && !begins_like_a_number(token)) return values;
      return std::nullopt;
    }
    values.insert(values.end(), given->begin(), given->end());
  }
  return values;
}

}  // namespace

plain_reading read_plainly(std::string_view file) {
  const std::vector<std::string> records = model_records(file);
  plain_reading reading;
  std::size_t next = 0;
  while (next < records.size() && reading.titles.size() < 2)
    reading.titles.emplace_back(records[next++]);
  while (next < records.size() && static_cast<int>(reading.blocks.size()) < block_count) {
    plain_block block;
    // Taken as the header whatever it holds, so each pass uses up at least one record.
    block.header = records[next++];
    std::vector<double> pending;
    for (; next < records.size(); ++next) {
      const std::optional<std::vector<double>> values = data_of(records[next]);
      // The index stays on this record, which the outer loop then takes as the next header.
      if (!values) break;
      if (values->empty()) continue;
      // With two values pending there is room for one, so a record of two would spill into a new
      // row.
      const std::size_t room = pending.empty() ? 3 : 3 - pending.size();
      if (values->size() > room && block.regular) {
        block.regular = false;
        block.irregular = "a row begins inside record " + std::to_string(next + 1);
      }
      pending.insert(pending.end(), values->begin(), values->end());
      if (pending.size() >= 3) {
        block.rows.push_back({pending[0], pending[1], pending[2]});
        pending.clear();
      }
    }
    // An earlier reason is kept, not overwritten.
    if (!pending.empty() && block.regular) {
      block.regular = false;
      block.irregular = "the block's last row is cut short";
    }
    reading.blocks.push_back(std::move(block));
  }
  // Records are left here only when the block limit stopped the loop above.
  for (; next < records.size(); ++next) {
    const std::optional<std::vector<double>> values = data_of(records[next]);
    if (values && values->size() >= 3) reading.rows_after = true;
  }
  return reading;
}

}  // namespace test_support
