// The record layer on arbitrary bytes, read record by record with step backs
// at random, against a model: records are the runs between line feeds, one
// carriage return dropped from the end of each, the final line a record even
// without its line feed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "records/unit.h"

namespace {

std::vector<std::string> model_records(std::string_view bytes) {
  std::vector<std::string> records;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string record(bytes.substr(0, end));
    if (!record.empty() && record.back() == '\r') record.pop_back();
    records.push_back(record);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return records;
}

const std::string& scratch_file() {
  static const std::string path = "/tmp/resample-unit-fuzz-" + std::to_string(getpid()) + ".dat";
  return path;
}

}  // namespace

// The first 8 bytes choose when to step back; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t choices = 0;
  const std::size_t prefix = size < 8 ? size : 8;
  for (std::size_t i = 0; i < prefix; ++i) choices = choices << 8 | data[i];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + prefix, size - prefix);

  const int fd = open(scratch_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  fuzz_check(fd >= 0, "scratch file opens");
  fuzz_check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
             "scratch file written");
  close(fd);

  const std::vector<std::string> expected = model_records(bytes);
  fuzz_check(records::open_unit(records::input_unit, scratch_file(),
                                records::open_status::old_file)
                 .is_done(),
             "open");

  std::size_t position = 0;  // records handed out, in the model
  bool at_end = false;
  for (int step = 0; step < 4 * static_cast<int>(expected.size()) + 8; ++step) {
    const bool back = (choices >> (step % 64) & 1) != 0 && step % 3 != 2;
    if (back) {
      const records::outcome result = records::step_back(records::input_unit);
      if (result == records::outcome::error(23)) {
        // Only a record too long for the window before its line feed is lost.
        fuzz_check(!at_end && position > 1 && expected[position - 1].size() + 1 >= 8191,
                   "step back fails only over a record as long as the buffer");
        break;
      }
      fuzz_check(result.is_done(), "step back is done");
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
    fuzz_check(records::unit_record_number(records::input_unit) ==
                   static_cast<long long>(position) + 1,
               "the record number counts the records handed out");
  }
  return 0;
}
