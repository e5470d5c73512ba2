// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Every kind of finding the check lists, in one table: its name as the
// table's lines and the manual page show it, its class, what it means and
// what to do. The manual page's list of kinds holds the same names with the
// same classes (the docs test holds them together).

namespace resample {

// Gives each kind of finding a row in a constant table and builds from that table, at compile
// time, the names that output lines carry. An enumerator's value is its index into both
// finding_kinds and kind_names, so the values must start at 0 and run without gaps, and the table
// must keep the same order. Static assertions stop the build when the two part. At run time
// nothing here changes: row_of() and name_of() are plain array lookups, the first for a kind's
// class and wording, the second for the text a finding's line shows.
enum class finding_kind {
  records_lost,
  row_values,
  row_text,
  row_incomplete,
  row_pair,
  odd_number,
  row_repeat,
  row_spans_records,
  row_ends_block,
  row_dropped,
  not_finite,
  header_reads_as_row,
  row_count,
  row_limit,
  short_block,
  field_overflow,
  long_header,
  not_text,
  carriage_return,
  leftover_temporary,
  no_replacement,
  byte_order_mark,
  utf16,
  unread_rows,
  unread_text,
  missing_blocks,
  no_final_line_feed,
  row_holds_header,
};

// The classes a kind is listed in: some are an error in one place and a
// note in another.
enum class kind_class { error, note, error_or_note };

// The views point at string literals, so a row owns nothing and can be a constant. `name` is what
// make_kind_names() copies, and its length is limited by the room in kind_name.
struct finding_kind_row {
  finding_kind kind;
  std::string_view name;
  // finding_table::add() asserts the class it is given against this one: error_or_note accepts
  // either class, while the other two values accept only their own.
  kind_class of;
  std::string_view meaning;
  std::string_view fix;
};

// A new kind needs three edits together: its enumerator, a row at the same position here, and a
// size one higher. A size larger than the number of rows still compiles as an array, because the
// rest is filled with zeros, but such a row has the kind records_lost (value 0) and fails the
// order check below.
inline constexpr std::array<finding_kind_row, 28> finding_kinds = {{
    {finding_kind::records_lost, "records_lost", kind_class::error,
     "records a read of a row took without making them rows or headers, most often after a "
     "quotation mark",
     "remove the quotation mark, or put the remark after a row's three numbers"},
    {finding_kind::row_values, "row_values", kind_class::error,
     "a row leaves values of its records unread", "one row of three numbers a line"},
    {finding_kind::row_text, "row_text", kind_class::error_or_note,
     "text after a row's three numbers, not read; an error after a row broken over records",
     "put a comment after a whole row, or give the row's numbers on one line"},
    {finding_kind::row_incomplete, "row_incomplete", kind_class::error,
     "a slash or null values leave items of a row with an earlier row's values",
     "give every row its three numbers"},
    {finding_kind::row_pair, "row_pair", kind_class::error,
     "a parenthesised pair gives a row only its first number", "write the numbers without it"},
    {finding_kind::odd_number, "odd_number", kind_class::error_or_note,
     "a number in a form few readers take; a note for an exponent without its letter or its "
     "digits, which the plain reading takes as the reader does, an error for a repeat count "
     "of 0",
     "write the exponent with its letter and digits; give a repeat count of 1 or more"},
    {finding_kind::row_repeat, "row_repeat", kind_class::note,
     "a repeat count gives a row several values", "none needed"},
    {finding_kind::row_spans_records, "row_spans_records", kind_class::note,
     "a row's values come from more than one record", "none needed"},
    {finding_kind::row_ends_block, "row_ends_block", kind_class::note,
     "the record that ended a block's rows looks like a row or was meant as one",
     "where it is a row, mend it; where it is a header, none needed"},
    {finding_kind::row_dropped, "row_dropped", kind_class::error,
     "a read of a row took values and then failed: the row is lost",
     "give the row its three numbers"},
    {finding_kind::not_finite, "not_finite", kind_class::error_or_note,
     "a NaN or an infinity read into a row; an error where the output uses it",
     "give the value as a number"},
    {finding_kind::header_reads_as_row, "header_reads_as_row", kind_class::error,
     "a title or block header that reads as a row of three numbers",
     "add the missing title lines or block header"},
    {finding_kind::row_count, "row_count", kind_class::error,
     "the header's I=n and the rows read differ", "mend the block's rows or its header"},
    {finding_kind::row_limit, "row_limit", kind_class::error,
     "the block reached 1000 rows; its last is read again as the next header", "split the block"},
    {finding_kind::short_block, "short_block", kind_class::error,
     "0 or 1 rows: the summary's last field means nothing", "give the block its rows"},
    {finding_kind::field_overflow, "field_overflow", kind_class::error,
     "a value written as asterisks", "bring the value into its field's range"},
    {finding_kind::long_header, "long_header", kind_class::error_or_note,
     "a header longer than 80 bytes, cut; an error where the cut splits a UTF-8 character",
     "shorten the header"},
    {finding_kind::not_text, "not_text", kind_class::note,
     "the first record that holds a control byte", "remove the byte"},
    {finding_kind::carriage_return, "carriage_return", kind_class::error_or_note,
     "a carriage return inside a record: the line ends are mixed; an error in a record read "
     "for rows",
     "end every line with a line feed alone or with CR LF"},
    {finding_kind::leftover_temporary, "leftover_temporary", kind_class::note,
     "a temporary file of a --strict run left beside the output",
     "the next --strict removes it once its process has ended"},
    {finding_kind::no_replacement, "no_replacement", kind_class::note,
     "--strict cannot put a new output in place all at once and refuses",
     "remove the output's other names, or convert without options"},
    {finding_kind::byte_order_mark, "byte_order_mark", kind_class::note,
     "the file begins with a UTF-8 byte-order mark, copied into the first title", "none needed"},
    {finding_kind::utf16, "utf16", kind_class::error, "the file is UTF-16 text",
     "convert it with iconv -f UTF-16 -t UTF-8"},
    {finding_kind::unread_rows, "unread_rows", kind_class::error,
     "a record after the eleventh block that reads as a row",
     "mend the blocks before it, or remove it"},
    {finding_kind::unread_text, "unread_text", kind_class::note,
     "other text after the eleventh block, never read", "none needed"},
    {finding_kind::missing_blocks, "missing_blocks", kind_class::error, "fewer than eleven blocks",
     "give the file its eleven blocks"},
    {finding_kind::no_final_line_feed, "no_final_line_feed", kind_class::note,
     "the file's last record is a row, or blanks after the rows, without its line feed: the "
     "file may have been cut inside it",
     "compare the file's size with the sender's and look at its end (tail -c 100)"},
    {finding_kind::row_holds_header, "row_holds_header", kind_class::error,
     "a record read as a row whose text after its numbers has the shape of the file's block "
     "headers: a header whose line begins with numbers, and two blocks merge",
     "remove the numbers before the header, or put them on a line of their own"},
}};

// The row of `kind`: the table is in the enum's order.
constexpr const finding_kind_row& row_of(finding_kind kind) {
  // Indexes directly, with no search and no bounds check, so `kind` must be one of the named
  // enumerators. row_pair, for example, has the value 4 and takes the fifth row.
  return finding_kinds[static_cast<std::size_t>(kind)];
}

// Compares each row's own kind with its position. If the rows of row_values (1) and row_text (2)
// changed places, position 1 would hold the value 2 and the result would be false.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < finding_kinds.size(); ++i) {
    if (static_cast<std::size_t>(finding_kinds[i].kind) != i) return false;
  }
  return true;
}
// Without this, a misplaced row would compile and give findings another kind's name and class,
// since the lookups never read the row's `kind`.
static_assert(in_enum_order(), "finding_kinds is in the order of finding_kind");
// The order check walks the rows only, so it can't notice an enumerator that has no row. This
// compares the last enumerator, 27, plus one with the table's 28 rows. It names that enumerator,
// so a kind added after row_holds_header has to take its place here.
static_assert(static_cast<std::size_t>(finding_kind::row_holds_header) + 1 == finding_kinds.size(),
              "every finding_kind has its row");

// The names as the program writes them, made from the table when it is
// compiled: characters rather than pointers, so that loading the program
// relocates none of them (the table itself is not in the program).
struct kind_name {
  // Holds the characters without a terminator of its own; `length` marks the end, so a name may
  // fill all 24. The longest at present, header_reads_as_row, takes 19.
  std::array<char, 24> text{};
  std::size_t length = 0;
};

// Being consteval, this runs only in the compiler. It reads finding_kinds there and leaves an
// array of plain characters in the same order, so an enumerator indexes both alike.
consteval std::array<kind_name, finding_kinds.size()> make_kind_names() {
  std::array<kind_name, finding_kinds.size()> names{};
  for (std::size_t i = 0; i < finding_kinds.size(); ++i) {
    const std::string_view name = finding_kinds[i].name;
    // A throw that is reached can't be part of a constant expression, so a name of 25 or more
    // characters stops the build here instead of being cut or written past the array. Nothing is
    // thrown at run time.
    if (name.size() > names[i].text.size()) throw "a kind's name longer than its room";
    for (std::size_t c = 0; c < name.size(); ++c)
      names[i].text[c] = name[c];
    names[i].length = name.size();
  }
  return names;
}

// The one array that name_of() hands out views of. As a constant with static storage it outlives
// every caller's use of those views.
inline constexpr std::array<kind_name, finding_kinds.size()> kind_names = make_kind_names();

// The length comes from the entry, so the zero bytes after a shorter name stay out of the view:
// row_pair gives 8 characters of the 24. Like row_of(), it does not check the index.
constexpr std::string_view name_of(finding_kind kind) {
  const kind_name& name = kind_names[static_cast<std::size_t>(kind)];
  return {name.text.data(), name.length};
}

}  // namespace resample
