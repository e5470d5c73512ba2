// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

// The one number grammar of the free-form list reader (number_list.cpp) and
// the decimal conversion (decimal.cpp): what each byte is to a number, the
// exponent letters, the infinity and NaN words and the NaN tag rule.
//
// A number: an optional sign, then either
// - digits with at most one point (at least one digit), then optionally an
//   exponent: a letter D, E or Q in either case with an optional sign and
//   zero or more digits, or a sign and one or more digits without a letter;
// - or a word, in either case: INF, INFINITY, or NAN with an optional tag,
//   "(" then letters, digits and underscores then ")".
//
//   "-1.5D3", "1.0+5", "1e", "+Inf", "nan(a_1)" are numbers; "1+", "1.2.3" are not
//
// The list reader ends a number's text before a terminator (blank, tab,
// comma, slash, right parenthesis) or at the record end, and a repeat count
// at its asterisk.

namespace records::grammar {

// What a byte is to a number.
enum class char_class : std::uint8_t {
  other,       // breaks the rules of a number
  digit,       // 0 to 9
  point,       // .
  sign,        // + -
  exponent,    // D, E, Q in either case
  word,        // I, N in either case: the first letter of an infinity or NaN word
  asterisk,    // * after a repeat count
  terminator,  // blank, tab, comma, slash, right parenthesis
};

inline constexpr char point = '.';
inline constexpr char asterisk = '*';
inline constexpr std::string_view signs = "+-";
inline constexpr std::string_view exponent_letters = "DEQ";  // and their lower case
inline constexpr std::string_view terminators = " \t,/)";

// The words, in upper case; they are matched in either case. INFINITY
// begins with INF.
inline constexpr std::string_view infinity_word = "INF";
inline constexpr std::string_view infinity_long_word = "INFINITY";
inline constexpr std::string_view nan_word = "NAN";

// A NaN tag opens and closes with these.
inline constexpr char tag_open = '(';
inline constexpr char tag_close = ')';

// Upper-cases ASCII letters and leaves every other byte as it is.
constexpr char fold_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}
constexpr char fold_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr std::array<char_class, 256> make_classes() {
  std::array<char_class, 256> classes{};
  const auto set = [&classes](char c, char_class kind) {
    classes[static_cast<unsigned char>(c)] = kind;
  };
  for (char c = '0'; c <= '9'; ++c)
    set(c, char_class::digit);
  set(point, char_class::point);
  for (char c : signs)
    set(c, char_class::sign);
  for (char c : exponent_letters) {
    set(c, char_class::exponent);
    set(fold_lower(c), char_class::exponent);
  }
  for (char c : {infinity_word.front(), nan_word.front()}) {
    set(c, char_class::word);
    set(fold_lower(c), char_class::word);
  }
  set(asterisk, char_class::asterisk);
  for (char c : terminators)
    set(c, char_class::terminator);
  return classes;
}

inline constexpr std::array<char_class, 256> classes = make_classes();

constexpr char_class class_of(char c) { return classes[static_cast<unsigned char>(c)]; }

// Digits are tested by range, which is what the hot loops want; the table
// says the same.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(char c) { return class_of(c) == char_class::sign; }
constexpr bool is_exponent_letter(char c) { return class_of(c) == char_class::exponent; }
constexpr bool is_word_letter(char c) { return class_of(c) == char_class::word; }
constexpr bool is_terminator(char c) { return class_of(c) == char_class::terminator; }

// Letters, digits and underscores: what a NaN tag holds between its
// parentheses.
constexpr bool is_tag_character(char c) {
  const char folded = fold_upper(c);
  return is_digit(c) || (folded >= 'A' && folded <= 'Z') || c == '_';
}

// How many bytes at the start of [first, last) spell the start of `word`,
// in either case: "Inlet" against INFINITY -> 2, "inf" -> 3, "" -> 0.
constexpr std::size_t word_match(const char* first, const char* last, std::string_view word) {
  std::size_t n = 0;
  while (first + n != last && n < word.size() && fold_upper(first[n]) == word[n])
    ++n;
  return n;
}

// How a NaN tag scan ends: at its right parenthesis (closed), at the end of
// the text before one (cut), or at a byte that neither belongs to a tag nor
// closes it (broken).
enum class tag_status { closed, cut, broken };

struct tag_scan {
  const char* end;  // closed: one past the ')'; cut: last; broken: the byte
  tag_status status;
};

// Scans the NaN tag whose '(' is at `first` (first < last), reading no byte
// at or past `last` and none after the one it stops at.
//
//   "(a_1)" -> closed, end 5     "(a_1" -> cut, end 4     "(a-1)" -> broken, end 2
constexpr tag_scan scan_nan_tag(const char* first, const char* last) {
  const char* p = first + 1;
  while (p != last && is_tag_character(*p))
    ++p;
  if (p == last) return {last, tag_status::cut};
  if (*p == tag_close) return {p + 1, tag_status::closed};
  return {p, tag_status::broken};
}

// The reader relies on these: a NaN tag's ')' ends the word's text in the
// list (so the reader, not the conversion, adds it to the text), the tag's
// '(' does not, and the words are told apart by their first letters.
static_assert(class_of(tag_close) == char_class::terminator);
static_assert(class_of(tag_open) == char_class::other);
static_assert(infinity_long_word.starts_with(infinity_word));
static_assert(infinity_word.front() != nan_word.front());
static_assert(class_of('e') == char_class::exponent && class_of('Q') == char_class::exponent);
static_assert(class_of('i') == char_class::word && class_of('N') == char_class::word);

}  // namespace records::grammar
