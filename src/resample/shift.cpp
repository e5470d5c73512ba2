// SPDX-License-Identifier: Apache-2.0
#include "resample/shift.h"

#include <algorithm>
#include <cstddef>

#include "records/number_grammar.h"
#include "resample/causes.h"

namespace resample {
namespace {

using records::grammar::is_digit;

// Keeps the titles and block headers in reading order, each with the row count of its block, and
// from them works out which record pushed the blocks out of step. The caller hands over a header,
// then its block's rows, and asks for the cause once reading is over. The first suitable header
// fixes the shape that later ones are held to. The search for a stray uses that shape and the row
// counts, and its answer is appended to the text of an existing finding, so no finding is added.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ends_word(char c) { return is_blank_byte(c) || c == ',' || c == '=' || c == '"' || c == '\''; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

// A zone record's field: T= or I= (either case) at a word's start, blanks
// allowed before '='.
bool has_zone_field(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = upper(text[i]);
    if (c != 'T' && c != 'I') continue;
    if (i > 0 && !ends_word(text[i - 1])) continue;
    std::size_t at = i + 1;
    while (at < text.size() && text[at] == ' ')
      ++at;
    if (at < text.size() && text[at] == '=') return true;
  }
  return false;
}

bool is_comment(std::string_view text) {
  const std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  const char c = text[at];
  return c == '#' || c == '!' || c == '%' || c == ';' || text.substr(at).starts_with("//");
}

// "X,Y,Z", "x y z", "\"X\" \"Y\" \"Z\"", "Easting Northing Elevation": two to
// eight words of letters (digits, '_', '(', ')', '[', ']' after the first
// letter), nothing else.
bool is_column_names(std::string_view text) {
  int words = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (is_blank_byte(text[at]) || text[at] == ',' || text[at] == '"'))
      ++at;
    if (at == text.size()) break;
    if (!is_letter(text[at])) return false;
    while (at < text.size() && !is_blank_byte(text[at]) && text[at] != ',' && text[at] != '"') {
      const char c = text[at];
      if (!is_letter(c) && !is_digit(c) && c != '_' && c != '(' && c != ')' && c != '[' &&
          c != ']') {
        return false;
      }
      ++at;
    }
    ++words;
  }
  // A single word is not enough, and a header such as "ZONE T=1" has already failed at its '='.
  return words >= 2 && words <= 8;
}

bool begins_like_a_row(std::string_view text) {
  const std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  const char c = text[at];
  return is_digit(c) || c == '-' || c == '+' || c == '.';
}

}  // namespace

// Only leading blanks are skipped, so text that opens with a quotation mark or comma gives an
// empty word.
std::string_view first_word(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_blank_byte(text[at]))
    ++at;
  std::size_t end = at;
  while (end < text.size() && !ends_word(text[end]))
    ++end;
  return text.substr(at, end - at);
}

bool header_shape::shared_by(std::string_view text) const {
  // Without the length test, an empty shape would match any text whose first word is empty.
  return length > 0 && same_word(first_word(text), view()) && has_zone_field(text);
}

void shift_account::header(int block, long long record, std::string_view text) {
  // Records beyond the table's room are dropped, so entries already kept are never overwritten.
  if (count_ == room) return;
  seen_record& r = seen_[count_++];
  r.block = block;
  r.record = record;
  r.length = std::min(text.size(), r.text.size());
  std::copy_n(text.begin(), r.length, r.text.begin());
  r.blank = std::all_of(text.begin(), text.end(), is_blank_byte);
  // Titles never set the shape, and once a header has set it, it stays.
  if (block == 0 || shape_.length > 0) return;
  const std::string_view word = first_word(text);
  // Two letters at least, so a header that opens with "T=" does not make "T" the shared word; the
  // upper limit keeps the copy within the array.
  if (word.size() >= 2 && word.size() <= shape_.word.size() &&
      std::all_of(word.begin(), word.end(), is_letter) && has_zone_field(text)) {
    std::copy(word.begin(), word.end(), shape_.word.begin());
    shape_.length = word.size();
  }
}

void shift_account::rows(int block, int n) {
  // The block must match the last entry: rows of a block whose header was dropped would otherwise
  // be credited to an earlier one.
  if (count_ > 0 && seen_[count_ - 1].block == block) seen_[count_ - 1].rows = n;
}

shift_account::stray shift_account::find_stray() const {
  int sharing = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (seen_[i].block > 0 && shape_.shared_by(seen_[i].view())) ++sharing;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    const seen_record& r = seen_[i];
    if (r.blank) {
      return {&r, r.record == 1 ? "a blank line before the first title" : "a blank line"};
    }
    // Titles follow no shape, so being blank is the only thing that makes one a stray.
    if (r.block == 0) continue;
    // The first copy took the second as the end of its block, hence its zero rows; the second copy
    // is the one returned.
    if (i > 0 && seen_[i - 1].block > 0 && seen_[i - 1].rows == 0 &&
        seen_[i - 1].view() == r.view()) {
      return {&r, "a header written twice", &seen_[i - 1]};
    }
    // One header alone cannot show what is usual, so below two only the blank and repeat tests
    // apply.
    if (sharing < 2 || shape_.shared_by(r.view())) continue;
    stray found{&r, nullptr};
    if (is_comment(r.view())) {
      found.what = "a comment line";
    } else if (begins_like_a_row(r.view()) || read_as_list(r.view()).numbers > 0) {
      found.what = "a row that does not read as one";
      found.mend = true;
    } else if (is_column_names(r.view())) {
      found.what = "a line of column names";
    } else if (r.block == 1) {
      found.what = "a third title line";
    } else {
      found.what = "a record that does not have the shape of the block headers";
    }
    for (std::size_t j = 0; j < count_; ++j) {
      // The count includes the stray itself: 1 means it stands alone, 2 or more that the line
      // recurs.
      if (seen_[j].block > 0 && seen_[j].view() == r.view()) ++found.alike;
    }
    return found;
  }
  return {};
}

void shift_account::name_cause(finding_table& findings) const {
  // A title that reads as a row: the file lacks its titles, which that
  // finding says; the headers after it are no strays.
  if (findings.first_error_where([](const finding& f) {
        return f.kind == finding_kind::header_reads_as_row && f.block == 0;
      }) != nullptr) {
    return;
  }
  const stray s = find_stray();
  if (s.at == nullptr) return;
  finding* first = findings.first_error_where([&](const finding& f) {
    const bool of_a_shift =
        f.kind == finding_kind::short_block || f.kind == finding_kind::row_count ||
        f.kind == finding_kind::unread_rows || f.kind == finding_kind::missing_blocks ||
        f.kind == finding_kind::header_reads_as_row;
    // The block before the stray counts too, since it may have ended early: for a stray read as
    // block 4's header, findings from block 3 on qualify.
    return of_a_shift && (f.block == 0 || f.block >= s.at->block - 1);
  });
  if (first == nullptr) return;
  const long long record = s.at->record;
  base::fixed_text& out = first->what;
  out.put("; the blocks shift at record ").decimal(record).put(" ('");
  put_quoted(out, s.at->view(), 40);
  out.put("'), most likely ").put(s.what);
  if (s.copy_of != nullptr) out.put(" (record ").decimal(s.copy_of->record).put(')');
  // A damaged row is data, so the advice is to mend it; removing it would lose a point.
  if (s.mend) {
    out.put(": mend record ").decimal(record);
  } else if (s.alike >= 2) {
    out.put(": delete the line '");
    put_quoted(out, s.at->view(), 40);
    out.put("' after each header");
  } else {
    out.put(": remove record ").decimal(record);
  }
}

}  // namespace resample
