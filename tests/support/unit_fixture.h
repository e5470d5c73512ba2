// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "records/unit.h"
#include "support/temp_dir.h"

namespace test_support {

// The units are process-wide; every test connects unit 2 or 3 afresh and
// puts the system call table back when it is done.
class unit_fixture : public ::testing::Test {
 protected:
  void TearDown() override { base::sys = base::default_system_interface(); }

  void open_input(std::string_view bytes) {
    write_file(dir_ / "input.dat", bytes);
    ASSERT_EQ(records::open_unit(records::input_unit, (dir_ / "input.dat").string(),
                                 records::open_status::old_file),
              records::outcome::done());
  }

  // Every record up to the end of the file.
  std::vector<std::string> read_all() {
    std::vector<std::string> records;
    std::string_view record;
    records::outcome result;
    while ((result = records::read_record(records::input_unit, record)).is_done())
      records.emplace_back(record);
    EXPECT_EQ(result, records::outcome::end_of_file());
    return records;
  }

  std::string next_record() {
    std::string_view record;
    const records::outcome result = records::read_record(records::input_unit, record);
    EXPECT_EQ(result, records::outcome::done());
    return std::string(record);
  }

  temp_dir dir_;
};

}  // namespace test_support
