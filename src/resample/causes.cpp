// SPDX-License-Identifier: Apache-2.0
#include "resample/causes.h"

#include <cstddef>

#include "base/typographic_dash.h"
#include "records/number_grammar.h"
#include "records/number_list.h"

namespace resample {
namespace {

using records::grammar::is_digit;

// U+2212 MINUS SIGN, and U+2010 to U+2015, the hyphens and dashes.
bool has_unicode_minus(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (base::typographic_dash_at(text.substr(i)) != 0) return true;
  }
  return false;
}

bool has_quoted_number(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char next = text[i + 1];
    if ((text[i] == '"' || text[i] == '\'') &&
        (is_digit(next) || next == '-' || next == '+' || next == '.')) {
      return true;
    }
  }
  return false;
}

// Digits from `at`: how many.
std::size_t digits_at(std::string_view token, std::size_t at) {
  std::size_t n = 0;
  while (at + n < token.size() && is_digit(token[at + n]))
    ++n;
  return n;
}

// "1,234.5", "-12,345,678.25": one to three digits, groups of three after
// commas, then a point.
bool is_thousands_grouped(std::string_view token) {
  std::size_t at = (!token.empty() && (token[0] == '-' || token[0] == '+')) ? 1 : 0;
  const std::size_t lead = digits_at(token, at);
  if (lead == 0 || lead > 3) return false;
  at += lead;
  int groups = 0;
  while (at < token.size() && token[at] == ',' && digits_at(token, at + 1) == 3) {
    at += 4;
    ++groups;
  }
  return groups > 0 && at < token.size() && token[at] == '.' &&
         digits_at(token, at + 1) == token.size() - at - 1;
}

// "1,5", "-512000,25": digits, one comma, digits.
bool is_decimal_comma(std::string_view token) {
  std::size_t at = (!token.empty() && (token[0] == '-' || token[0] == '+')) ? 1 : 0;
  const std::size_t whole = digits_at(token, at);
  if (whole == 0) return false;
  at += whole;
  if (at >= token.size() || token[at] != ',') return false;
  const std::size_t fraction = digits_at(token, at + 1);
  return fraction > 0 && at + 1 + fraction == token.size();
}

// Counts the numbers a read takes.
class number_count final : public records::list_observer {
 public:
  int numbers = 0;

 private:
  void fetched(std::string_view) override {}
  void took(records::value_kind kind, double, int) override {
    if (kind != records::value_kind::null && kind != records::value_kind::slash) ++numbers;
  }
  void ended(const records::list_end&) override {}
};

}  // namespace

list_reading read_as_list(std::string_view text) {
  double items[3] = {};
  number_count count;
  const bool done = records::read_number_list(text, items, count).is_done();
  return {done, count.numbers};
}

const char* likely_cause(std::string_view record) {
  if (has_unicode_minus(record)) {
    return "a Unicode minus or dash (U+2212, U+2010 to U+2015) stands where '-' belongs: "
           "type an ASCII '-'";
  }
  if (has_quoted_number(record)) {
    return "numbers in quotation marks, as a spreadsheet's CSV export writes them: remove the "
           "quotation marks";
  }
  int decimal_commas = 0;
  std::size_t at = 0;
  while (at < record.size()) {
    while (at < record.size() && is_blank_byte(record[at]))
      ++at;
    std::size_t end = at;
    while (end < record.size() && !is_blank_byte(record[end]))
      ++end;
    const std::string_view token = record.substr(at, end - at);
    if (is_thousands_grouped(token)) {
      return "thousands separators (such as 1,234.5): write numbers without them, as a comma "
             "separates values";
    }
    if (is_decimal_comma(token)) ++decimal_commas;
    at = end;
  }
  if (decimal_commas >= 2) {
    return "decimal commas (such as 1,5): write a decimal point, as a comma separates values";
  }
  return nullptr;
}

bool looks_like_utf16(std::string_view first_record) {
  if (first_record.starts_with("\xFF\xFE") || first_record.starts_with("\xFE\xFF")) return true;
  // ASCII text in UTF-16: a NUL beside every letter, in either order.
  if (first_record.size() < 8) return false;
  std::size_t odd_nuls = 0;
  std::size_t even_nuls = 0;
  for (std::size_t i = 0; i < first_record.size(); ++i) {
    if (first_record[i] == '\0') ++(i % 2 == 0 ? even_nuls : odd_nuls);
  }
  const std::size_t half = first_record.size() / 2;
  return odd_nuls * 10 >= half * 9 || even_nuls * 10 >= half * 9;
}

bool has_utf8_byte_order_mark(std::string_view first_record) {
  return first_record.starts_with("\xEF\xBB\xBF");
}

}  // namespace resample
