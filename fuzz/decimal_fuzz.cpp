// SPDX-License-Identifier: Apache-2.0
// decimal_to_double on arbitrary bytes, under the run's floating-point mode.
// Where the text is a plain decimal that strtod reads the same way, the bits
// must be strtod's; everywhere, the value must fit its status, and the end
// must say where the conversion stopped. The scan's parts, rebuilt into text,
// read back through from_chars as the same number. libFuzzer hands over exactly `size`
// bytes, so AddressSanitizer catches a read past the text.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "records/decimal.h"
#include "records/exact_paths.h"
#include "records/number_scan.h"
#include "support/fp_mode.h"

namespace {

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool is_plain_decimal(const std::string& text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// The digits of a token's spans, the point left out.
std::string digits_of(const records::number_token& token) {
  return std::string(token.integer_first, token.integer_last) +
         std::string(token.fraction_first, token.fraction_last);
}

// The scan of the text as a record: its parts rebuilt into text read back
// through from_chars as the number the conversions give; the significand is
// the digits' value; and the text the list reader takes as a number converts
// as the token does.
void check_scan(const char* text, const char* last) {
  const records::number_token token = records::scan_number(text, last);
  fuzz_check(token.first == text && token.stop >= text && token.stop <= last && token.end >= text &&
                 token.end <= last,
             "the token lies within the text");
  if (token.form != records::number_form::decimal) return;
  const std::string digits = digits_of(token);
  fuzz_check(digits.find_first_not_of("0123456789") == std::string::npos &&
                 token.integer_first <= token.integer_last &&
                 token.integer_last <= token.fraction_first &&
                 token.fraction_first <= token.fraction_last && token.fraction_last <= token.stop,
             "the spans are digits, in order, before the stop");
  const std::size_t significant =
      digits.size() - std::min(digits.size(), digits.find_first_not_of('0'));
  fuzz_check(token.many_digits == (significant > 19), "many_digits: more than 19 significant");
  if (!token.many_digits && !digits.empty()) {
    std::uint64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    fuzz_check(token.significand == value, "the significand is the digits' value");
  }
  if (!token.valid) return;

  const records::decimal_result exact =
      records::decimal_to_double_exact(text, static_cast<std::size_t>(token.stop - text));
  std::string rebuilt =
      (token.negative ? "-" : "") + digits + "e" +
      std::to_string(token.exponent - (token.fraction_last - token.fraction_first));
  double read_back = 0;
  const auto [end, error] =
      std::from_chars(rebuilt.data(), rebuilt.data() + rebuilt.size(), read_back);
  fuzz_check(end == rebuilt.data() + rebuilt.size(), "from_chars reads the rebuilt text whole");
  if (error == std::errc{}) {
    fuzz_check(
        std::bit_cast<std::uint64_t>(read_back) == std::bit_cast<std::uint64_t>(exact.value) &&
            exact.status == records::decimal_status::ok,
        "the rebuilt text reads back as the number");
  } else {
    fuzz_check(std::isinf(exact.value) == (exact.status == records::decimal_status::overflow) &&
                   (exact.value == 0 || std::isinf(exact.value)),
               "a rebuilt text out of range is an infinity or a zero");
  }

  if (token.kind == records::token_kind::number) {
    const records::decimal_result listed =
        records::decimal_to_double_exact(text, static_cast<std::size_t>(token.end - text));
    fuzz_check(
        listed.status != records::decimal_status::invalid &&
            std::bit_cast<std::uint64_t>(listed.value) == std::bit_cast<std::uint64_t>(exact.value),
        "the list's number text converts as the token");
    double fast = 0;
    if (records::fast_conversion(token, fast)) {
      fuzz_check(std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(exact.value),
                 "the fast conversion gives the exact conversion's value");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Set per input, not in LLVMFuzzerInitialize: the corpus replay calls only
  // this function. strtod, the oracle, runs under the mode too.
  const test_support::scoped_run_fp_mode mode;
  const char* text = reinterpret_cast<const char*>(data);
  const records::decimal_result result = records::decimal_to_double(text, size);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(result.value);
  const char* last = text + size;

  fuzz_check(result.end >= text && result.end <= last, "the end lies within the text");
  if (result.status != records::decimal_status::invalid) {
    fuzz_check(result.end == last, "a number is the whole text");
  } else if (result.end != last) {
    // The stop depends on the bytes up to it and on nothing after: the text
    // cut just after the offending byte stops at the same byte, the same way.
    const std::size_t kept = static_cast<std::size_t>(result.end - text) + 1;
    const records::decimal_result cut = records::decimal_to_double(text, kept);
    fuzz_check(cut.status == records::decimal_status::invalid && cut.end == result.end &&
                   std::bit_cast<std::uint64_t>(cut.value) == bits,
               "an invalid text stops at the same byte when cut just after it");
  }

  switch (result.status) {
    case records::decimal_status::overflow:
      fuzz_check(std::isinf(result.value), "overflow gives an infinity");
      break;
    case records::decimal_status::invalid:
      fuzz_check(bits == 0 || std::isinf(result.value) || std::isnan(result.value),
                 "invalid gives +0 unless the text is an infinity or NaN word");
      break;
    case records::decimal_status::ok: break;
  }

  // The fast path against the exact conversion it bypasses, on the whole
  // text and, as the list reader takes it, up to a terminator.
  const records::decimal_result exact = records::decimal_to_double_exact(text, size);
  fuzz_check(std::bit_cast<std::uint64_t>(exact.value) == bits && exact.status == result.status &&
                 exact.end == result.end,
             "the fast path gives the exact conversion's result");
  check_scan(text, last);

  const std::string copy(text, size);
  if (is_plain_decimal(copy)) {
    errno = 0;
    const double expected = std::strtod(copy.c_str(), nullptr);
    fuzz_check(bits == std::bit_cast<std::uint64_t>(expected), "the bits are strtod's");
    fuzz_check((result.status == records::decimal_status::overflow) == std::isinf(expected),
               "overflow exactly when the nearest double is infinite");
  }
  return 0;
}
