// SPDX-License-Identifier: Apache-2.0
// read_number_list over arbitrary file contents, row after row as the run
// reads them: every outcome is one of the allowed ones, every read takes at
// least one record, and after an error a step back delivers the record the
// read failed on, which the model of
// tests/support/record_model.h names (or, when the read
// failed at the end of the file, the end of the file again). The same rows
// are read again with an observer: the same outcomes, items and records, and
// an account that fits them, each value it is told the one its item holds.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "records/exact_paths.h"
#include "records/number_grammar.h"
#include "records/number_list.h"
#include "records/number_scan.h"
#include "records/unit.h"
#include "scratch_file.h"
#include "support/fp_mode.h"
#include "support/record_model.h"

namespace {

// The account of one read, held against what the read did.
class account_check final : public records::list_observer {
 public:
  void start() {
    fetched_ = 0;
    values_ = 0;
    ended_ = false;
  }
  int fetched() const { return fetched_; }
  int values() const { return values_; }
  // The bits of the i-th value told, for i below values() and 3.
  std::uint64_t told(int i) const { return told_[i]; }
  bool ended() const { return ended_; }

 private:
  void fetched(std::string_view) override {
    fuzz_check(!ended_, "no record is fetched after the end");
    ++fetched_;
  }
  void took(records::value_kind, double value, int record) override {
    fuzz_check(!ended_, "no value is taken after the end");
    fuzz_check(record >= 0 && record < fetched_, "a value comes from a record fetched");
    if (values_ < 3) told_[values_] = std::bit_cast<std::uint64_t>(value);
    ++values_;
  }
  void ended(const records::list_end& end) override {
    fuzz_check(!ended_, "a read ends once");
    ended_ = true;
    const bool row_error = end.result == records::outcome::error(base::message::syntax_error) ||
                           end.result == records::outcome::error(base::message::conversion_error);
    fuzz_check(row_error == (end.fault != records::list_fault::none),
               "a fault is named exactly for the errors that end a row");
    fuzz_check(end.fault_record >= 0 && end.fault_record < std::max(fetched_, 1),
               "a fault begins in a record fetched");
    fuzz_check(end.repeats_left >= 0 && (end.result.is_done() || end.repeats_left == 0),
               "values left over are told only for a row read");
  }

  int fetched_ = 0;
  int values_ = 0;
  std::uint64_t told_[3] = {};
  bool ended_ = false;
};

struct read_step {
  records::outcome result;
  std::uint64_t items[3];
  long long after;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string& file = write_scratch_file(bytes);
  const std::vector<std::string> expected = test_support::model_records(bytes);
  fuzz_check(
      records::open_unit(records::input_unit, file, records::open_status::old_file).is_done(),
      "open");

  // The list reader's fast conversion against the exact conversion, and its
  // common number against the token, at every place of every record where a
  // value may begin.
  {
    // In the run's floating-point mode, which must not change either.
    const test_support::scoped_run_fp_mode mode;
    for (const std::string& record : expected) {
      for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0 && record[i - 1] != ' ' && record[i - 1] != ',' && record[i - 1] != '\t')
          continue;
        const char* const first = record.data() + i;
        const records::number_token token =
            records::scan_token(first, record.data() + record.size());
        // The row's common number, where it takes the text, reads as the token.
        double common = 0;
        if (const char* const end =
                records::common_number(first, record.data() + record.size(), common)) {
          double fast = 0;
          const bool plain_form = token.exponent_mark == 0 ||
                                  (records::grammar::is_exponent_letter(token.exponent_mark) &&
                                   token.exponent_digits > 0);
          fuzz_check(token.kind == records::token_kind::number && plain_form &&
                         records::fast_conversion(token, fast) && end == token.end &&
                         std::bit_cast<std::uint64_t>(common) == std::bit_cast<std::uint64_t>(fast),
                     "a common number is the token's number, its end and its value");
        }
        double fast = 0;
        if (token.kind != records::token_kind::number || !records::fast_conversion(token, fast)) {
          continue;
        }
        const records::decimal_result exact =
            records::decimal_to_double_exact(first, static_cast<std::size_t>(token.stop - first));
        fuzz_check(
            exact.status == records::decimal_status::ok &&
                std::bit_cast<std::uint64_t>(exact.value) == std::bit_cast<std::uint64_t>(fast),
            "a number the fast conversion takes from a record is the exact conversion's "
            "value");
      }
    }
  }

  // Every row as the run reads it, with or without an observer.
  const auto read_rows = [&](account_check* account) {
    std::vector<read_step> steps;
    double items[3] = {111, 222, 333};
    for (std::size_t reads = 0; reads <= expected.size(); ++reads) {
      const long long before = records::unit_record_number(records::input_unit);
      if (account != nullptr) account->start();
      const records::outcome result =
          account == nullptr ? records::read_number_list(records::input_unit, items)
                             : records::read_number_list(records::input_unit, items, *account);
      const long long after = records::unit_record_number(records::input_unit);
      steps.push_back(
          {result,
           {std::bit_cast<std::uint64_t>(items[0]), std::bit_cast<std::uint64_t>(items[1]),
            std::bit_cast<std::uint64_t>(items[2])},
           after});
      if (account != nullptr) {
        fuzz_check(account->ended(), "the observer hears how the read ended");
        fuzz_check(account->fetched() == after - before, "the account names every record fetched");
        fuzz_check(!result.is_done() || account->values() <= 3, "a row takes at most 3 values");
        for (int i = 0; i < std::min(account->values(), 3); ++i) {
          fuzz_check(account->told(i) == std::bit_cast<std::uint64_t>(items[i]),
                     "each value told is the one its item holds");
        }
      }
      if (result == records::outcome::end_of_file()) break;
      fuzz_check(after > before, "a read takes at least one record");
      if (result.is_done()) continue;
      fuzz_check(result == records::outcome::error(base::message::syntax_error) ||
                     result == records::outcome::error(base::message::conversion_error),
                 "a row fails with a syntax or conversion error");
      // As the run does: step back and read the failing record as a header.
      fuzz_check(records::step_back(records::input_unit).is_done(), "step back");
      std::string_view record;
      const records::outcome again = records::read_record(records::input_unit, record);
      if (again == records::outcome::end_of_file()) {
        // A character constant cut by the end of the file fails after the
        // read met the end: the step back then only clears that condition.
        fuzz_check(static_cast<std::size_t>(after) - 1 == expected.size(),
                   "only a read that met the end of the file fails without a record to re-read");
        break;
      }
      fuzz_check(again.is_done(), "re-read");
      fuzz_check(record == expected[static_cast<std::size_t>(after) - 2],
                 "the step back delivers the record the read failed on");
    }
    return steps;
  };
  const std::vector<read_step> plain = read_rows(nullptr);
  fuzz_check(
      records::open_unit(records::input_unit, file, records::open_status::old_file).is_done(),
      "open again");
  account_check account;
  const std::vector<read_step> observed = read_rows(&account);
  fuzz_check(observed.size() == plain.size(), "an observed reading reads as many rows");
  for (std::size_t i = 0; i < plain.size(); ++i) {
    fuzz_check(observed[i].result == plain[i].result && observed[i].after == plain[i].after &&
                   std::equal(std::begin(plain[i].items), std::end(plain[i].items),
                              std::begin(observed[i].items)),
               "an observed read gives the outcome, items and records of an unobserved one");
  }
  return 0;
}
