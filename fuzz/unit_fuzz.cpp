// SPDX-License-Identifier: Apache-2.0
// The record layer on arbitrary bytes, read record by record with step backs
// at random, against the model of tests/support/record_model.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "records/unit.h"
#include "scratch_file.h"
#include "support/record_model.h"

// The first 8 bytes choose when to step back; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t choices = 0;
  const std::size_t prefix = size < 8 ? size : 8;
  for (std::size_t i = 0; i < prefix; ++i)
    choices = choices << 8 | data[i];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + prefix, size - prefix);

  const std::string& file = write_scratch_file(bytes);
  const std::vector<std::string> expected = test_support::model_records(bytes);
  fuzz_check(
      records::open_unit(records::input_unit, file, records::open_status::old_file).is_done(),
      "open");

  std::size_t position = 0;  // records handed out, in the model
  bool at_end = false;
  for (int step = 0; step < 4 * static_cast<int>(expected.size()) + 8; ++step) {
    const bool back = (choices >> (step % 64) & 1) != 0 && step % 3 != 2;
    if (back) {
      const records::outcome result = records::step_back(records::input_unit);
      fuzz_check(result.is_done(), "step back over a record of any length is done");
      if (at_end) {
        at_end = false;
      } else if (position > 0) {
        --position;
      }
    } else {
      std::string_view record;
      const records::outcome result = records::read_record(records::input_unit, record);
      if (position == expected.size()) {
        fuzz_check(result == records::outcome::end_of_file(), "end of file after the last record");
        at_end = true;
      } else {
        fuzz_check(result.is_done(), "a record is read");
        fuzz_check(record == expected[position], "the record matches the model");
        ++position;
      }
    }
    fuzz_check(
        records::unit_record_number(records::input_unit) == static_cast<long long>(position) + 1,
        "the record number counts the records handed out");
  }
  return 0;
}
