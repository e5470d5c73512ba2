// SPDX-License-Identifier: Apache-2.0
#include "resample/causes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "base/fixed_text.h"
#include "base/typographic_dash.h"
#include "records/number_grammar.h"
#include "records/number_list.h"

namespace resample {
namespace {

using records::grammar::is_digit;

// The typographic dashes by their code, as the check names them.
constexpr const char* dash_names[] = {
    "U+2010 hyphen",  "U+2011 non-breaking hyphen", "U+2012 figure dash", "U+2013 en dash",
    "U+2014 em dash", "U+2015 horizontal bar",
};

// These name strings also serve as identities: minus_cause compares the pointers, not the text, so
// a dash must be passed on as the very pointer taken from here or from dash_names.
constexpr const char* windows_en_dash = "byte 0x96";
constexpr const char* windows_em_dash = "byte 0x97";

// Where a typographic dash stands in `text`, `record` with each typographic
// dash put as '-' reads as a row of three numbers: the dash was typed for a
// minus. A dash in text that reads as no row is text (a header's "Linie 3 -
// Sud"), never a misplaced minus. The name of the first such dash, or
// nullptr.
const char* misplaced_minus(std::string_view record) {
  // Each dash shrinks to one '-', so `used` can lag behind `i`. A record that needs more than 256
  // plain bytes gives nullptr; one of exactly 256 still fits, as the bound is tested only when
  // another byte follows.
  char plain[256];
  std::size_t used = 0;
  const char* first = nullptr;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (used == sizeof plain) return nullptr;
    const auto byte = static_cast<unsigned char>(record[i]);
    // An en or em dash of Windows-1252, where no UTF-8 character holds it.
    if ((byte == 0x96 || byte == 0x97) &&
        (i == 0 || static_cast<unsigned char>(record[i - 1]) < 0x80)) {
      // Only the first dash is named, but each one is replaced, since the whole record has to read
      // as a row.
      if (first == nullptr) first = byte == 0x96 ? windows_en_dash : windows_em_dash;
      plain[used++] = '-';
    } else if (const std::size_t n = base::typographic_dash_at(record.substr(i)); n != 0) {
      if (first == nullptr) {
        // Rests on typographic_dash_at matching only three-byte dashes: E2 88 92 is the minus
        // sign, and E2 80 90 to E2 80 95 index dash_names by their last byte. An en dash, E2 80
        // 93, gives 0x93 - 0x90 = 3.
        const auto third = static_cast<unsigned char>(record[i + 2]);
        first = record[i + 1] == '\x88' ? "U+2212 minus sign" : dash_names[third - 0x90];
      }
      plain[used++] = '-';
      // The loop's own ++i steps over the last byte of the dash.
      i += n - 1;
    } else {
      plain[used++] = record[i];
    }
  }
  if (first == nullptr) return nullptr;
  // A finished read is not enough: nulls and a slash can complete a list with fewer than three
  // numbers, so the count is tested as well.
  const list_reading read = read_as_list(std::string_view(plain, used));
  return read.done && read.numbers == 3 ? first : nullptr;
}

// The causes of a misplaced minus, one for each dash.
constexpr const char* minus_causes[] = {
    "a Unicode minus or dash (U+2010 hyphen) stands where '-' belongs: type an ASCII '-'",
    ("a Unicode minus or dash (U+2011 non-breaking hyphen) stands where '-' belongs: type an "
     "ASCII '-'"),
    "a Unicode minus or dash (U+2012 figure dash) stands where '-' belongs: type an ASCII '-'",
    "a Unicode minus or dash (U+2013 en dash) stands where '-' belongs: type an ASCII '-'",
    "a Unicode minus or dash (U+2014 em dash) stands where '-' belongs: type an ASCII '-'",
    "a Unicode minus or dash (U+2015 horizontal bar) stands where '-' belongs: type an ASCII '-'",
    "a Unicode minus or dash (U+2212 minus sign) stands where '-' belongs: type an ASCII '-'",
};

// Takes a pointer that misplaced_minus returned. minus_causes must keep the order of dash_names,
// with the minus sign last: U+2212 is in neither comparison and falls through to entry 6.
const char* minus_cause(const char* dash) {
  if (dash == windows_en_dash) {
    return "an en dash of Windows-1252 (byte 0x96) stands where '-' belongs: type an ASCII '-'";
  }
  if (dash == windows_em_dash) {
    return "an em dash of Windows-1252 (byte 0x97) stands where '-' belongs: type an ASCII '-'";
  }
  for (std::size_t i = 0; i < std::size(dash_names); ++i) {
    if (dash == dash_names[i]) return minus_causes[i];
  }
  return minus_causes[6];
}

// A space that is not a blank to the reader, by its UTF-8 bytes.
struct odd_space {
  std::string_view bytes;
  const char* cause;
};
constexpr odd_space odd_spaces[] = {
    {"\xC2\xA0",
     "a no-break space (U+00A0) stands between values, which the "
     "reader does not take for a blank: replace it with a blank"},
    {"\xE2\x80\xAF",
     "a narrow no-break space (U+202F) stands between "
     "values, which the reader does not take for a blank: replace it with a "
     "blank"},
    {"\xE2\x80\x89",
     "a thin space (U+2009) stands between values, which the reader "
     "does not take for a blank: replace it with a blank"},
};

// The cause of the first odd space in `record` that stands beside a digit,
// or nullptr.
const char* odd_space_cause(std::string_view record) {
  // The table's order decides before the position does: a no-break space late in the record is
  // reported ahead of a thin space near its start.
  for (const odd_space& space : odd_spaces) {
    for (std::size_t at = record.find(space.bytes); at != std::string_view::npos;
         at = record.find(space.bytes, at + 1)) {
      const std::size_t after = at + space.bytes.size();
      // A digit on one side is enough, so "1", the space, "-2" is found by its 1. A space with no
      // digit on either side, as between two words of a title, is passed over.
      if ((at > 0 && is_digit(record[at - 1])) ||
          (after < record.size() && is_digit(record[after])))
        return space.cause;
    }
  }
  return nullptr;
}

// Looks only for a quotation mark with the start of a number right after it; no closing mark is
// needed. The bound is i + 1 < size() because size() - 1 would wrap round on empty text.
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
  // An `at` equal to the token's size gives 0, so callers may pass at + 1 after testing the byte
  // at `at`.
  std::size_t n = 0;
  while (at + n < token.size() && is_digit(token[at + n]))
    ++n;
  return n;
}

// "1,234.5", "-12,345,678.25": one to three digits, groups of three after
// commas, then a point.
bool is_thousands_grouped(std::string_view token) {
  // In "-12,345,678.25" the sign puts `at` at 1, the lead of two digits moves it to 3, and the
  // groups to 7 and 11, where the point stands; the 2 digits after it equal 14 - 11 - 1.
  std::size_t at = (!token.empty() && (token[0] == '-' || token[0] == '+')) ? 1 : 0;
  const std::size_t lead = digits_at(token, at);
  if (lead == 0 || lead > 3) return false;
  at += lead;
  int groups = 0;
  // A group has exactly three digits: "1,2345.6" counts four after its comma and ends with no
  // group.
  while (at < token.size() && token[at] == ',' && digits_at(token, at + 1) == 3) {
    at += 4;
    ++groups;
  }
  // The point is required because "1,234" alone may just as well be the two values 1 and 234.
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
  // The fraction must reach the token's end: "1,5" gives 1 + 1 + 1 = 3, its size, while "1,2,3"
  // stops at 3 of 5 and is taken for a list.
  return fraction > 0 && at + 1 + fraction == token.size();
}

// Counts the numbers a read takes.
class number_count final : public records::list_observer {
 public:
  int numbers = 0;

 private:
  void fetched(std::string_view) override {}
  void took(records::value_kind kind, double, int) override {
    // Nulls and slashes supply no value of their own; values from a repeat count or a pair do
    // count.
    if (kind != records::value_kind::null && kind != records::value_kind::slash) ++numbers;
  }
  void ended(const records::list_end&) override {}
};

}  // namespace

list_reading read_as_list(std::string_view text) {
  // The values are thrown away; the array's size is what makes this a list of three items.
  double items[3] = {};
  number_count count;
  // The read must come before count.numbers is used, as the observer fills it while the read goes
  // on.
  const bool done = records::read_number_list(text, items, count).is_done();
  return {done, count.numbers};
}

// The first cause found wins, so the order of the tests matters. Whole-record tests come first,
// then the record is split at blanks and each token is judged by its commas.
const char* likely_cause(std::string_view record) {
  if (const char* dash = misplaced_minus(record); dash != nullptr) return minus_cause(dash);
  if (const char* space = odd_space_cause(record); space != nullptr) return space;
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
    // One such token settles it, even after decimal commas were counted. Blanks at the record's
    // end leave an empty last token, which both tests turn down.
    if (is_thousands_grouped(token)) {
      return "thousands separators (such as 1,234.5): write numbers without them, as a comma "
             "separates values";
    }
    if (is_decimal_comma(token)) ++decimal_commas;
    at = end;
  }
  // A single "1,5" may be two values, as in "1,5 7", so one is not enough. "1,5 2,5 3,5" counts
  // three.
  if (decimal_commas >= 2) {
    return "decimal commas (such as 1,5): write a decimal point, as a comma separates values";
  }
  return nullptr;
}

bool looks_like_utf16(std::string_view first_record) {
  if (first_record.starts_with("\xFF\xFE") || first_record.starts_with("\xFE\xFF")) return true;
  // ASCII text in UTF-16: a NUL beside every letter, in either order.
  if (first_record.size() < 8) return false;
  // In little-endian order the NULs of ASCII text fall on odd offsets ('A' 00), in big-endian
  // order on even ones (00 'A'); the two are counted apart so that scattered NULs do not add up.
  std::size_t odd_nuls = 0;
  std::size_t even_nuls = 0;
  for (std::size_t i = 0; i < first_record.size(); ++i) {
    if (first_record[i] == '\0') ++(i % 2 == 0 ? even_nuls : odd_nuls);
  }
  const std::size_t half = first_record.size() / 2;
  // At least nine tenths of the byte pairs must have their NUL on the same side, reckoned in
  // integers: 20 bytes make 10 pairs, and 9 NULs suffice (90 >= 90).
  return odd_nuls * 10 >= half * 9 || even_nuls * 10 >= half * 9;
}

bool has_utf8_byte_order_mark(std::string_view first_record) {
  return first_record.starts_with("\xEF\xBB\xBF");
}

namespace {

// The length of the UTF-8 character at the start of `text`, or 0 where its
// bytes are none.
std::size_t utf8_length(std::string_view text) {
  // Reads the first byte unchecked, so `text` must not be empty; put_quoted calls this only while
  // i < n.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t n = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0                 ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 0;
  // A character that the end of `text` cuts off counts as none, which also keeps the loop below
  // within bounds.
  if (n == 0 || n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

struct named_character {
  std::string_view bytes;
  const char* name;
};
// The characters that look like a blank, a dash or nothing at all.
constexpr named_character named_characters[] = {
    {"\xC2\xA0", "U+00A0 no-break space"},      {"\xE2\x80\xAF", "U+202F narrow no-break space"},
    {"\xE2\x80\x89", "U+2009 thin space"},      {"\xE2\x80\x8B", "U+200B zero-width space"},
    {"\xEF\xBB\xBF", "U+FEFF byte-order mark"}, {"\xE2\x88\x92", "U+2212 minus sign"},
    {"\xE2\x80\x90", "U+2010 hyphen"},          {"\xE2\x80\x91", "U+2011 non-breaking hyphen"},
    {"\xE2\x80\x92", "U+2012 figure dash"},     {"\xE2\x80\x93", "U+2013 en dash"},
    {"\xE2\x80\x94", "U+2014 em dash"},         {"\xE2\x80\x95", "U+2015 horizontal bar"},
};

}  // namespace

void put_quoted(base::fixed_text& out, std::string_view text, std::size_t columns) {
  std::size_t n = std::min(text.size(), columns);
  if (n < text.size()) {
    // Steps back while the first byte left out continues a character. With 40 columns and an en
    // dash in bytes 39 to 41, n goes from 40 to 39 and the dash is dropped whole. The limit is on
    // input bytes: names written for characters can make the output longer.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
      --n;
  }
  for (std::size_t i = 0; i < n;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // Tab and carriage return are below 0x20 as well, so they too come out as '?'.
      out.put(byte < 0x20 || byte == 0x7F ? '?' : text[i]);
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(text.substr(i, n - i));
    if (length == 0) {
      out.put("<byte 0x").hex(byte, 2, base::hex_case::upper).put('>');
      // Moves on by one byte only, so a broken sequence is shown byte by byte and reading resumes
      // at the next character that is whole.
      ++i;
      continue;
    }
    const std::string_view character = text.substr(i, length);
    const char* name = nullptr;
    for (const named_character& c : named_characters) {
      if (c.bytes == character) name = c.name;
    }
    if (name != nullptr) {
      out.put('<').put(name).put('>');
    } else {
      out.put(character);
    }
    i += length;
  }
}

// `what` stands between commas in the sentence, so it should be a noun phrase: record 12 with "1 2
// 3" begins "record 12 ('1 2 3'), the block's last row, ends the file".
void put_maybe_cut(base::fixed_text& out, long long record, std::string_view text,
                   const char* what) {
  out.put("record ").decimal(record).put(" ('");
  put_quoted(out, text, 40);
  out.put("'), ").put(what).put(", ends the file without a line feed: the file may have been ");
  out.put("cut inside it, and nothing in the bytes tells a cut value from a whole one; compare ");
  out.put("the file's size with the sender's and look at its end (tail -c 100)");
}

bool is_small_integer(std::string_view record) {
  const std::size_t first = record.find_first_not_of(" \t\r");
  // An empty or blank record is no integer; returning here also means `digits` below has at least
  // one byte, so all_of cannot succeed on nothing.
  if (first == std::string_view::npos) return false;
  const std::size_t last = record.find_last_not_of(" \t\r");
  const std::string_view digits = record.substr(first, last - first + 1);
  // Only the outer blanks are trimmed: "  42\r" passes as "42", while "12 34" fails on its inner
  // blank and "-5" on its sign.
  return digits.size() <= 6 && std::all_of(digits.begin(), digits.end(), is_digit);
}

}  // namespace resample
