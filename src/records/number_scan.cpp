// SPDX-License-Identifier: Apache-2.0
// The scan's rare cases: the words, texts that break a number's rules, and
// significands of more than 19 digits.
#include "records/number_scan.h"

#include <algorithm>

namespace records::scan_detail {

using grammar::char_class;

namespace {

// Whether the digits of [first, last), with a point at most once, hold more
// than 19 significant ones.
bool has_many_significant_digits(const char* first, const char* last) {
  std::int64_t significant = 0;
  bool leading = true;
  for (const char* p = first; p != last; ++p) {
    if (!grammar::is_digit(*p)) continue;
    leading = leading && *p == '0';
    if (!leading && ++significant > significand_digits) return true;
  }
  return false;
}

// The list's rule for a text that starts as a decimal and does not end as a
// whole number at a terminator: the text runs on to a terminator, the record
// end or an asterisk as long as each byte could still belong to a number,
// looser than the grammar (which the conversion then applies): signs are
// allowed anywhere but never two without a digit between, at most one point
// and one exponent letter, the letter only after a digit. Where a byte breaks
// these rules, the text is not a number's.
//
// It goes on from where the grammar stopped, with what the grammar read
// before: everything the grammar reads keeps these rules.
void finish_list_token(number_token& token, const char* last) {
  bool point = token.point;
  bool exponent = grammar::is_exponent_letter(token.exponent_mark);
  bool digit =
      token.integer_last != token.integer_first || token.fraction_last != token.fraction_first;
  // A sign with no digit after it yet: the leading sign of a text without
  // digits, or an exponent's sign without its digits.
  bool open_sign = (digit ? token.exponent_sign != 0 && token.exponent_digits == 0
                          : token.negative || token.plus);
  const auto ends = [&token](token_kind kind, const char* at) {
    token.kind = kind;
    token.end = at;
  };
  const char* p = token.stop;
  while (true) {
    const char* const run = p;
    while (p != last && grammar::is_digit(*p))
      ++p;
    if (p != run) {
      digit = true;
      open_sign = false;
    }
    if (p == last) break;
    const char_class kind = grammar::class_of(*p);
    if (kind == char_class::terminator) break;
    switch (kind) {
      case char_class::point:
        if (point) return ends(token_kind::broken, p);
        point = true;
        break;
      case char_class::sign:
        if (open_sign) return ends(token_kind::broken, p);
        open_sign = true;
        break;
      case char_class::exponent:
        if (exponent || !digit || open_sign) return ends(token_kind::broken, p);
        exponent = true;
        break;
      case char_class::asterisk:
        if (!digit || open_sign) return ends(token_kind::broken, p);
        return ends(token_kind::repeat_count, p);
      case char_class::word:  // a word letter only begins a value
      case char_class::digit:
      case char_class::terminator:
      case char_class::other: return ends(token_kind::broken, p);
    }
    ++p;
  }
  if (!digit || open_sign) return ends(token_kind::broken, p);
  // The grammar stopped before this end, except for a text that is whole
  // where the grammar stopped.
  ends(token.valid && p == token.stop ? token_kind::number : token_kind::refused_number, p);
}

}  // namespace

number_token finish_decimal(number_token token, const char* last) {
  const std::ptrdiff_t digits =
      (token.integer_last - token.integer_first) + (token.fraction_last - token.fraction_first);
  if (digits > significand_digits) {
    token.many_digits = has_many_significant_digits(token.integer_first, token.fraction_last);
  }
  const char* const p = token.stop;
  const bool waiting = token.exponent_sign != 0 && token.exponent_digits == 0;
  if (digits == 0 || waiting || (p != last && !grammar::is_terminator(*p))) {
    finish_list_token(token, last);
  }
  return token;
}

// INF, INFINITY, NAN and NAN(tag), in either case, after the sign. In a list
// a word's text runs on to a terminator or the record end whatever it holds;
// the ')' that closes a NaN's tag is a terminator too, and the text takes it
// in while the list goes on from it.
number_token scan_word(const char* first, const char* letters, const char* last, bool negative,
                       bool plus) {
  number_token token;
  token.first = first;
  token.negative = negative;
  token.plus = plus;
  token.form = grammar::fold_upper(*letters) == grammar::infinity_word.front()
                   ? number_form::infinity
                   : number_form::nan;
  token.integer_first = token.integer_last = token.fraction_first = token.fraction_last = letters;
  if (token.form == number_form::infinity) {
    const std::size_t matched = grammar::word_match(letters, last, grammar::infinity_long_word);
    token.stop = letters + matched;
    token.valid =
        matched == grammar::infinity_word.size() || matched == grammar::infinity_long_word.size();
  } else {
    const std::size_t matched = grammar::word_match(letters, last, grammar::nan_word);
    token.stop = letters + matched;
    token.valid = matched == grammar::nan_word.size();
    if (token.valid && token.stop != last && *token.stop == grammar::tag_open) {
      const grammar::tag_scan tag = grammar::scan_nan_tag(token.stop, last);
      token.stop = tag.end;
      token.valid = tag.status == grammar::tag_status::closed;
      token.tag = token.valid ? nan_tag::closed : nan_tag::open;
    }
  }
  if (token.tag == nan_tag::closed) {
    token.kind = token_kind::number;
    token.end = token.stop - 1;
    return token;
  }
  if (token.valid && (token.stop == last || grammar::is_terminator(*token.stop))) {
    token.kind = token_kind::number;
    token.end = token.stop;
    return token;
  }
  const char* p = token.stop;
  while (p != last && !grammar::is_terminator(*p))
    ++p;
  token.kind = token_kind::refused_number;
  token.end = p;
  return token;
}

}  // namespace records::scan_detail
