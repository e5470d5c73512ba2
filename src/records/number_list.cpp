// SPDX-License-Identifier: Apache-2.0
#include "records/number_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "records/decimal.h"
#include "records/number_grammar.h"
#include "records/number_scan.h"
#include "records/unit.h"

// Choices the input format leaves open, made here on purpose:
//
// - A repeat count with a minus sign ("-2*5") is refused with error 64, the
//   item untouched. Taken as a 32-bit count held in a 64-bit repeat left it
//   would turn into four thousand million repeats and fill the rest of the
//   list: a wrap-around, not what anyone writes. A plus sign and "-0" are
//   accepted (the count is then 0, which acts as 1).
// - A repeated value that is itself a repeat count ("1*2*3") is error 59, the
//   item untouched: the counts would not be kept apart, so the text is
//   refused instead of being given a meaning.
// - A pair whose first value is not a number (a comma, a slash, a right
//   parenthesis, a character or logical constant, a repeat count) is error
//   59, the item untouched: a pair is two numbers or it is malformed.
// - After "r*", a carriage return, and the record end reached through carriage
//   returns, are passed over together with any blanks after them, as between
//   values; a comma met there makes the repeated value null and is stepped
//   over.

namespace records {
namespace {

// A character constant is never a number, so its text is not kept: only its
// length counts, one longer than this being 59.
constexpr std::size_t max_constant_length = 2049;

// Blanks between values: space, tab and carriage return, by table.
constexpr std::array<bool, 256> make_blanks() {
  std::array<bool, 256> blanks{};
  for (const char c : {' ', '\t', '\r'})
    blanks[static_cast<unsigned char>(c)] = true;
  return blanks;
}
constexpr std::array<bool, 256> blanks = make_blanks();
bool is_blank(char c) { return blanks[static_cast<unsigned char>(c)]; }

// A repeat count is a 32-bit integer with an optional sign and digits only.
// Negative counts are refused (see the choices above).
bool repeat_count_of(const number_token& count_text, std::int64_t& count) {
  const number_token& t = count_text;
  if (t.form != number_form::decimal || t.stop != t.end || t.point || t.exponent_mark != 0 ||
      t.many_digits || t.significand > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  if (t.negative && t.significand != 0) return false;
  count = static_cast<std::int64_t>(t.significand);
  return true;
}

// The second number of a pair is only checked, more loosely than a number
// is read: a sign, then a beginning of INFINITY or NAN, or digits with an
// optional point and digits and an optional exponent letter and digits.
// Returns where that ends in the scanned text, or nullptr when it does not
// start as such a number.
const char* pair_second_end(const number_token& token) {
  switch (token.kind) {
    case token_kind::number:
    case token_kind::refused_number:
    case token_kind::repeat_count:
    case token_kind::broken: break;
    default: return nullptr;
  }
  if (token.form != number_form::decimal) return token.tag == nan_tag::none ? token.stop : nullptr;
  // Digits must come first, and an exponent has no sign: the check ends
  // before a point without digits in front of it, or before the sign.
  if (token.integer_first == token.integer_last || token.exponent_sign != 0) return nullptr;
  return token.stop;
}

// A number written in a form that few readers take: an exponent's sign
// without its letter, or an exponent letter without digits.
bool is_odd(const number_token& token) {
  if (token.form != number_form::decimal || token.exponent_mark == 0) return false;
  return grammar::is_sign(token.exponent_mark) || token.exponent_digits == 0;
}

// A read from a record's text alone: no unit to fetch from.
constexpr int no_unit = -1;

// The watch of a read without an observer: every call is empty and inline,
// so the compiler drops it together with the work that only feeds it.
struct no_watch {
  static constexpr bool active = false;
  void fetched(std::string_view) {}
  void took(value_kind, double, int) {}
  void ended(const list_end&) {}
};

// The watch of an observed read: tells the observer.
struct observer_watch {
  static constexpr bool active = true;
  list_observer& observer;
  void fetched(std::string_view record) { observer.fetched(record); }
  void took(value_kind kind, double value, int record) { observer.took(kind, value, record); }
  void ended(const list_end& end) { observer.ended(end); }
};

// What an active watch needs kept through a read; nothing for one that is not.
template <bool active>
struct watch_state {
  int record_index() const { return 0; }
};

template <>
struct watch_state<true> {
  int record = 0;  // records fetched by the read, after its first
  value_kind kind = value_kind::number;
  value_kind repeated_kind =
      value_kind::repeat;  // of the values a repeat count gives after its first
  int value_record = 0;
  list_fault fault = list_fault::none;
  int fault_record = 0;
  std::string_view token;

  int record_index() const { return record; }
};

// The state of one read: the record being walked, the cursor in it, and what
// the earlier values of the list left behind. `Watch` is told what the read
// takes; what it needs is kept only when it is active.
template <class Watch>
class list_reader {
 public:
  list_reader(int unit, std::string_view first_record, Watch watch)
      : unit_(unit), record_(first_record), watch_(watch) {}

  outcome read(std::span<double> items) {
    std::size_t taken = 0;
    const outcome common = read_common_row(items, taken);
    if (!common.is_done()) return common;
    for (double& item : items.subspan(taken)) {
      if (slash_seen_) break;
      if (repeat_left_ > 0) {
        --repeat_left_;
        // A repeated value was given once already with status ok, or the
        // read would have ended.
        if (!repeated_null_) item = repeated_;
        if constexpr (Watch::active) {
          watch_.took(repeated_null_ ? value_kind::null : state_.repeated_kind, item,
                      state_.record_index());
        }
        continue;
      }
      const outcome found = find_value(item);
      if (!found.is_done()) return found;
      if constexpr (Watch::active) watch_.took(state_.kind, item, state_.value_record);
    }
    return outcome::done();
  }

  // The common row, read without the general loop's state: numbers that the
  // fast conversion takes, separated by blanks within the record. `taken`
  // counts the items it gave values. The first other value is read here from
  // its scan, by the general rules (take_scanned), and the general loop goes
  // on after it; a comma, and the record end, are left to the general loop,
  // which reads them from the same place. The watch is told each value as
  // the general loop would tell it.
  [[gnu::always_inline]] outcome read_common_row(std::span<double> items, std::size_t& taken) {
    const char* const text = record_.data();
    const std::size_t size = record_.size();
    std::size_t i = cursor_;
    // A number of the common row, whose text ends at `end`, into `item`.
    const auto take = [&](double& item, double value, const char* end, value_kind kind) {
      item = value;
      ++taken;
      i = offset_of(end);
      if constexpr (Watch::active) watch_.took(kind, value, 0);
    };
    for (double& item : items) {
      while (i < size && is_blank(text[i]))
        ++i;
      if (i == size) break;
      if (double value = 0; const char* const end = common_number(text + i, text + size, value)) {
        after_comma_ = after_comma_ && taken == 0;
        take(item, value, end, value_kind::number);
        continue;
      }
      const number_token token = scan_token(text + i, text + size);
      if (token.kind == token_kind::null) break;
      after_comma_ = after_comma_ && taken == 0;
      if (double value = 0; token.kind == token_kind::number && fast_conversion(token, value)) {
        take(item, value, token.end, is_odd(token) ? value_kind::odd_number : value_kind::number);
        continue;
      }
      cursor_ = i;
      const outcome other = take_handed_over(item, token);
      if (!other.is_done()) return other;
      ++taken;
      if constexpr (Watch::active) watch_.took(state_.kind, item, state_.value_record);
      return other;
    }
    if (taken > 0) after_comma_ = false;
    cursor_ = i;
    return outcome::done();
  }

  // The value the common row stops at, read from its scan. The token comes by
  // value, so that the common row keeps its own in registers.
  [[gnu::noinline]] outcome take_handed_over(double& item, number_token token) {
    return take_scanned(item, token, false);
  }

  // Tells the watch how the read ended.
  void tell_end(outcome result) {
    list_end end = list_end::of(result);
    if (result.is_done()) {
      end.text = unread_rest();
      const std::size_t after = cursor_ + (slash_seen_ ? 1 : 0);
      end.text_joined = !end.text.empty() && end.text.data() == record_.data() + after &&
                        !slash_seen_ && record_[after] != ',';
      end.repeats_left = repeat_left_;
    } else if (state_.fault != list_fault::none) {
      end.text = state_.token;
      end.fault = state_.fault;
      end.fault_record = state_.fault_record;
    }
    watch_.ended(end);
  }

 private:
  char current() const { return record_[cursor_]; }
  bool at_end() const { return cursor_ == record_.size(); }

  outcome fetch() {
    if (unit_ == no_unit) return outcome::end_of_file();
    const outcome fetched = read_record(unit_, record_);
    cursor_ = 0;
    if constexpr (Watch::active) {
      if (fetched.is_done()) {
        ++state_.record;
        watch_.fetched(record_);
      }
    }
    return fetched;
  }

  // How the item being read got its value, and where its text was.
  void note(value_kind kind) {
    if constexpr (Watch::active) {
      state_.kind = kind;
      state_.value_record = state_.record;
    }
  }

  // An error 59 or 64 at the value whose text begins at `start` in the
  // current record, or in an earlier one (`record`, for a constant or a
  // pair that went on into other records).
  outcome fail(message name, list_fault fault, std::size_t start, int record = -1) {
    if constexpr (Watch::active) {
      state_.fault = fault;
      state_.fault_record = record < 0 ? state_.record : record;
      start = std::min(start, record_.size());
      // The first byte belongs to the token whatever it is: a parenthesis, say.
      std::size_t end = std::min(start + 1, record_.size());
      while (end < record_.size() && !is_blank(record_[end]) &&
             !grammar::is_terminator(record_[end]) && record_[end] != grammar::tag_open) {
        ++end;
      }
      state_.token = record_.substr(start, end - start);
    }
    return outcome::error(name);
  }

  // Why the number text at `start` is refused where the scan stopped at `at`.
  list_fault bad_number(std::size_t start, std::size_t at) const {
    const bool begun = at > start && !(at == start + 1 && grammar::is_sign(record_[start]));
    if (!begun) return list_fault::not_a_number;
    if (at < record_.size() && (record_[at] == ';' || record_[at] == ':' || record_[at] == '|')) {
      return list_fault::separator;
    }
    return list_fault::broken_number;
  }

  // What the last record holds after the last value, past blanks and a comma
  // that only separates; after a slash, what follows it.
  std::string_view unread_rest() const {
    std::size_t i = cursor_ + (slash_seen_ ? 1 : 0);
    const auto skip = [&] {
      while (i < record_.size() && is_blank(record_[i]))
        ++i;
    };
    skip();
    if (!slash_seen_ && !after_comma_ && i < record_.size() && record_[i] == ',') {
      ++i;
      skip();
    }
    return record_.substr(std::min(i, record_.size()));
  }

  // Passes over blanks, and over record ends by fetching the next record.
  outcome skip_blanks() {
    while (true) {
      std::size_t i = cursor_;
      while (i < record_.size() && is_blank(record_[i]))
        ++i;
      cursor_ = i;
      if (!at_end()) return outcome::done();
      const outcome fetched = fetch();
      if (!fetched.is_done()) return fetched;
    }
  }

  // A repeated value is kept as the double its text gave, not as the text:
  // the first number of a repeated pair may lie in a record that is gone.
  // Converting the same text again would give the same double.
  void remember_null() { repeated_null_ = true; }
  void remember(double value) {
    repeated_null_ = false;
    repeated_ = value;
  }

  // Converts the scanned number into the item: the item holds the value the
  // conversion gives whatever its status, and only ok lets the read go on. A
  // refused text gives what decimal_to_double gives for it.
  outcome give_number(double& item, const number_token& number, std::size_t start) {
    if (double value = 0; number.kind == token_kind::number && fast_conversion(number, value)) {
      item = value;
      remember(value);
      return outcome::done();
    }
    const decimal_result converted =
        number.kind == token_kind::number ? exact_conversion(number) : refused_conversion(number);
    item = converted.value;
    remember(converted.value);
    if (converted.status != decimal_status::ok) {
      return fail(message::conversion_error,
                  converted.status == decimal_status::overflow ? list_fault::out_of_range
                                                               : list_fault::not_a_number,
                  start);
    }
    return outcome::done();
  }

  // Scans the value that begins at the cursor, which is not at the record end.
  [[gnu::always_inline]] number_token scan_at_cursor() const {
    return scan_token(record_.data() + cursor_, record_.data() + record_.size());
  }
  std::size_t offset_of(const char* p) const {
    return static_cast<std::size_t>(p - record_.data());
  }

  outcome find_value(double& item) {
    while (true) {
      const outcome skipped = skip_blanks();
      if (!skipped.is_done()) return skipped;
      if (current() != ',') return take_value(item, false);
      ++cursor_;
      if (after_comma_) {
        remember_null();
        note(value_kind::null);
        return outcome::done();
      }
      after_comma_ = true;
    }
  }

  // Reads the value that begins at the cursor, which is not a blank. A comma
  // is met here only as the value of a repeat count. A number is read here,
  // inline; every other value out of line.
  [[gnu::always_inline]] outcome take_value(double& item, bool repeated) {
    return take_scanned(item, scan_at_cursor(), repeated);
  }

  // take_value with the value at the cursor already scanned.
  [[gnu::always_inline]] outcome take_scanned(double& item, const number_token& token,
                                              bool repeated) {
    const std::size_t start = cursor_;
    if (token.kind == token_kind::number || token.kind == token_kind::refused_number) [[likely]] {
      after_comma_ = false;
      cursor_ = offset_of(token.end);
      note(is_odd(token) ? value_kind::odd_number : value_kind::number);
      return give_number(item, token, start);
    }
    return take_other_value(item, token, start, repeated);
  }

  // The value after "r*", out of line: take_value calls this through
  // take_other_value.
  [[gnu::noinline]] outcome take_repeated_item(double& item) { return take_value(item, true); }

  [[gnu::noinline]] outcome take_other_value(double& item, const number_token& token,
                                             std::size_t start, bool repeated) {
    switch (token.kind) {
      case token_kind::number:
      case token_kind::refused_number: break;  // read by take_value
      case token_kind::slash:
        slash_seen_ = true;
        note(value_kind::slash);
        return outcome::done();
      case token_kind::null:
        ++cursor_;
        after_comma_ = true;
        remember_null();
        note(value_kind::null);
        return outcome::done();
      case token_kind::pair_open: after_comma_ = false; return read_pair(item);
      case token_kind::pair_close:
        return fail(message::syntax_error, list_fault::parenthesis, start);
      case token_kind::character: return read_character_constant(*token.first);
      case token_kind::logical: return fail(message::conversion_error, list_fault::logical, start);
      case token_kind::broken:
        return fail(message::syntax_error, bad_number(start, offset_of(token.end)), start);
      case token_kind::repeat_count: break;
    }

    after_comma_ = false;
    if (repeated) return fail(message::syntax_error, list_fault::repeat_count, start);
    std::int64_t count = 0;
    if (!repeat_count_of(token, count)) {
      return fail(message::conversion_error, list_fault::repeat_count, start);
    }
    cursor_ = offset_of(token.end) + 1;
    const outcome taken = take_repeated_value(item);
    repeat_left_ = count > 0 ? count - 1 : 0;
    if constexpr (Watch::active) {
      if (state_.kind == value_kind::number || state_.kind == value_kind::pair) {
        state_.kind = value_kind::repeat;
      }
      // A count of 0 gives one value, which few readers would.
      if (count == 0 && state_.kind == value_kind::repeat) state_.kind = value_kind::zero_repeat;
      state_.repeated_kind = state_.kind;
    }
    return taken;
  }

  // The value after "r*": null when a space, tab, comma or the record end
  // follows the asterisk, else read as any value.
  outcome take_repeated_value(double& item) {
    if (at_end()) {
      remember_null();
      note(value_kind::null);
      return outcome::done();
    }
    const char c = current();
    if (c == ' ' || c == '\t' || c == ',') {
      ++cursor_;
      after_comma_ = c == ',';
      remember_null();
      note(value_kind::null);
      return outcome::done();
    }
    if (c == '\r') {
      const outcome skipped = skip_blanks();
      if (!skipped.is_done()) return skipped;
    }
    return take_repeated_item(item);
  }

  // "(first, second)": the first number goes to the item, the second is
  // checked and dropped.
  outcome read_pair(double& item) {
    const std::size_t pair_start = cursor_;
    const int pair_record = state_.record_index();
    // A pair's fault is shown from its parenthesis, or from the record start
    // where the pair has gone on into another record.
    const auto malformed = [&] {
      return fail(message::syntax_error, list_fault::pair,
                  state_.record_index() == pair_record ? pair_start : 0, pair_record);
    };
    ++cursor_;
    outcome step = skip_blanks();
    if (!step.is_done()) return step;
    const std::size_t start = cursor_;
    const number_token first = scan_at_cursor();
    if (first.kind != token_kind::number && first.kind != token_kind::refused_number) {
      return malformed();
    }
    cursor_ = offset_of(first.end);
    note(value_kind::pair);
    step = give_number(item, first, start);
    if (!step.is_done()) return step;

    step = skip_blanks();
    if (!step.is_done()) return step;
    if (current() != ',') return malformed();
    ++cursor_;
    step = skip_blanks();
    if (!step.is_done()) return step;
    const char* const second_end = pair_second_end(scan_at_cursor());
    if (second_end == nullptr) return malformed();
    cursor_ = offset_of(second_end);
    step = skip_blanks();
    if (!step.is_done()) return step;
    if (current() != ')') return malformed();
    ++cursor_;
    return outcome::done();
  }

  // Passes over a constant up to its closing mark, across record ends. Where
  // a number is wanted a complete constant is error 64.
  outcome read_character_constant(char mark) {
    const std::size_t quote = cursor_;
    const int quote_record = state_.record_index();
    const auto refused = [&](message name) {
      return fail(name, list_fault::character, state_.record_index() == quote_record ? quote : 0,
                  quote_record);
    };
    ++cursor_;
    std::size_t kept = 0;
    while (true) {
      if (at_end()) {
        const outcome fetched = fetch();
        if (fetched.kind == outcome_kind::end_of_file) return refused(message::syntax_error);
        if (!fetched.is_done()) return fetched;
        continue;
      }
      const char c = record_[cursor_++];
      if (c == mark) {
        if (at_end() || current() != mark) return refused(message::conversion_error);
        ++cursor_;
      }
      if (kept == max_constant_length) return refused(message::syntax_error);
      ++kept;
    }
  }

  int unit_;
  std::string_view record_;
  std::size_t cursor_ = 0;
  bool after_comma_ = true;  // no value since the last comma, or none yet
  bool slash_seen_ = false;
  std::int64_t repeat_left_ = 0;
  bool repeated_null_ = true;
  double repeated_ = 0;

  [[no_unique_address]] Watch watch_;
  [[no_unique_address]] watch_state<Watch::active> state_;
};

template <class Watch>
outcome read_list(int unit, std::string_view first_record, std::span<double> items, Watch watch) {
  watch.fetched(first_record);
  list_reader<Watch> reader(unit, first_record, watch);
  const outcome result = reader.read(items);
  if constexpr (Watch::active) reader.tell_end(result);
  return result;
}

}  // namespace

outcome read_number_list(int unit, std::span<double> items) {
  std::string_view record;
  const outcome fetched = read_record(unit, record);
  if (!fetched.is_done()) return fetched;
  return read_list(unit, record, items, no_watch{});
}

outcome read_number_list(int unit, std::span<double> items, list_observer& observer) {
  std::string_view record;
  const outcome fetched = read_record(unit, record);
  if (!fetched.is_done()) {
    observer.ended(list_end::of(fetched));
    return fetched;
  }
  return read_list(unit, record, items, observer_watch{observer});
}

outcome read_number_list(std::string_view record, std::span<double> items,
                         list_observer& observer) {
  return read_list(no_unit, record, items, observer_watch{observer});
}

const char* fault_text(list_fault fault) {
  switch (fault) {
    case list_fault::none: return "";
    case list_fault::not_a_number: return "a non-number";
    case list_fault::broken_number: return "a number with a character that no number holds";
    case list_fault::separator:
      return "split by a character that separates nothing (values are separated by blanks or "
             "commas)";
    case list_fault::out_of_range: return "a value out of range for a double";
    case list_fault::logical: return "a logical constant, not a number";
    case list_fault::character: return "a character constant, not a number";
    case list_fault::parenthesis: return "a right parenthesis without a pair it closes";
    case list_fault::pair: return "a parenthesised pair that is not two numbers";
    case list_fault::repeat_count: return "a repeat count below 0, beyond 2147483647 or repeated";
  }
  return "";
}

}  // namespace records
