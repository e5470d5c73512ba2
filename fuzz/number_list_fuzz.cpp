// SPDX-License-Identifier: Apache-2.0
// read_number_list over arbitrary file contents, row after row as the run
// reads them: every outcome is one of the allowed ones, every read takes at
// least one record, and after an error a step back delivers the record the
// read failed on, which the model of tests/support/record_model.h names (or, when the read
// failed at the end of the file, the end of the file again).

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "records/exact_paths.h"
#include "records/number_list.h"
#include "records/unit.h"
#include "scratch_file.h"
#include "support/fp_mode.h"
#include "support/record_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string& file = write_scratch_file(bytes);
  const std::vector<std::string> expected = test_support::model_records(bytes);
  fuzz_check(
      records::open_unit(records::input_unit, file, records::open_status::old_file).is_done(),
      "open");

  // The list reader's fast path for plain decimals against the general
  // conversion, at every place of every record where a value may begin.
  {
    // In the run's floating-point mode, which must not change either.
    const test_support::scoped_run_fp_mode mode;
    for (const std::string& record : expected) {
      for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0 && record[i - 1] != ' ' && record[i - 1] != ',' && record[i - 1] != '\t')
          continue;
        const records::plain_decimal plain = records::read_plain_decimal(record, i);
        if (!plain.taken) continue;
        const records::decimal_result exact =
            records::decimal_to_double_exact(record.data() + i, plain.end - i);
        fuzz_check(exact.status == records::decimal_status::ok &&
                       std::bit_cast<std::uint64_t>(exact.value) ==
                           std::bit_cast<std::uint64_t>(plain.value),
                   "a plain decimal taken from a record is the exact conversion's value");
      }
    }
  }

  double items[3] = {111, 222, 333};
  for (std::size_t reads = 0; reads <= expected.size(); ++reads) {
    const long long before = records::unit_record_number(records::input_unit);
    const records::outcome result = records::read_number_list(records::input_unit, items);
    const long long after = records::unit_record_number(records::input_unit);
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
      // A character constant cut by the end of the file fails after the read
      // met the end: the step back then only clears that condition.
      fuzz_check(static_cast<std::size_t>(after) - 1 == expected.size(),
                 "only a read that met the end of the file fails without a record to re-read");
      break;
    }
    fuzz_check(again.is_done(), "re-read");
    fuzz_check(record == expected[static_cast<std::size_t>(after) - 2],
               "the step back delivers the record the read failed on");
  }
  return 0;
}
