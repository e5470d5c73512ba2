// How the built program splits data rows into blocks: a block's rows end at
// the first record that does not read as a row, and that record becomes the
// next block's header.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

constexpr int block_count = 11;
constexpr int resampled_points = 300;
constexpr std::size_t summary_length = 65;
constexpr std::size_t header_length = 80;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%20.*f", decimals, value);
  return text;
}

// Row j of block b holds x = b + 0.5, y = j, z = 100 + j, so the first
// resampled record of a block tells which rows were read into it.
std::string row(int block, int j) {
  return fixed(block + 0.5, 3) + fixed(j, 3) + fixed(100 + j, 3) + "\n";
}

std::string first_resampled(int block) {
  return fixed(block + 0.5, 9) + fixed(1, 9) + fixed(101, 9);
}

class input_file {
 public:
  input_file() : text_("FILE HEADER ONE\nFILE HEADER TWO\n") {}

  input_file& line(std::string_view record) {
    text_ += record;
    text_ += '\n';
    return *this;
  }
  input_file& rows(int block, int count) {
    for (int j = 1; j <= count; ++j) text_ += row(block, j);
    return *this;
  }
  // Blocks "ZONE first" to "ZONE last", three rows each.
  input_file& plain_blocks(int first, int last) {
    for (int b = first; b <= last; ++b) line("ZONE " + std::to_string(b)).rows(b, 3);
    return *this;
  }
  std::string crlf() const {
    std::string converted;
    for (char c : text_) {
      if (c == '\n') converted += '\r';
      converted += c;
    }
    return converted;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct block_result {
  int n;
  std::string header;
  int first_row_block;  // the block whose row 1 the resampled records repeat
};

struct scenario {
  const char* why;
  std::string input;
  std::vector<block_result> blocks;
};

std::vector<block_result> plain_results(int first, int last) {
  std::vector<block_result> results;
  for (int b = first; b <= last; ++b) results.push_back({3, "ZONE " + std::to_string(b), b});
  return results;
}

std::vector<block_result> operator+(std::vector<block_result> head,
                                    const std::vector<block_result>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<std::string> split_records(const std::string& text) {
  std::vector<std::string> records;
  std::size_t start = 0;
  for (std::size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1) {
    records.push_back(text.substr(start, p - start));
  }
  EXPECT_EQ(start, text.size()) << "the last record ends in a line feed";
  return records;
}

std::string padded(std::string_view header) {
  std::string field(header.substr(0, header_length));
  field.resize(header_length, ' ');
  return field;
}

void check_run(const scenario& s) {
  SCOPED_TRACE(s.why);
  ASSERT_EQ(s.blocks.size(), static_cast<std::size_t>(block_count));
  test_support::temp_dir dir;
  test_support::write_file(dir / "extract_lines_forvelocity.dat", s.input);
  test_support::run_options options;
  options.directory = dir.path();
  const test_support::run_result result =
      test_support::run_binary(test_support::resample_lines_binary(), options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");

  const std::vector<std::string> summaries = split_records(result.out);
  const std::vector<std::string> output =
      split_records(test_support::read_file(dir / "extract_lines_forvelocitynew.dat"));
  ASSERT_EQ(summaries.size(), static_cast<std::size_t>(block_count));
  ASSERT_EQ(output.size(), 2u + block_count * (1u + resampled_points));
  EXPECT_EQ(output[0], padded("FILE HEADER ONE"));
  EXPECT_EQ(output[1], padded("FILE HEADER TWO"));
  for (int b = 0; b < block_count; ++b) {
    SCOPED_TRACE(::testing::Message() << "block " << b + 1);
    const block_result& expected = s.blocks[b];
    ASSERT_EQ(summaries[b].size(), summary_length);
    EXPECT_EQ(summaries[b].substr(0, 19), " n, deltaz, zmin = ");
    EXPECT_EQ(std::stoi(summaries[b].substr(19, 6)), expected.n) << summaries[b];
    const std::size_t header = 2 + static_cast<std::size_t>(b) * (1 + resampled_points);
    EXPECT_EQ(output[header], padded(expected.header));
    EXPECT_EQ(output[header + 1], first_resampled(expected.first_row_block));
  }
}

TEST(RowsEndToEnd, BlocksEndAtTheFirstRecordThatIsNotARow) {
  const std::vector<scenario> scenarios = {
      {"eleven plain blocks", input_file().plain_blocks(1, 11).text(), plain_results(1, 11)},
      {"a header that begins with a slash reads as a row with nothing assigned",
       input_file()
           .line("ZONE 1")
           .rows(1, 3)
           .line("/ ZONE 2 commented out")
           .rows(2, 2)
           .plain_blocks(3, 12)
           .text(),
       std::vector<block_result>{{6, "ZONE 1", 1}} + plain_results(3, 12)},
      {"a header that begins with three numbers is taken as a row",
       input_file()
           .line("ZONE 1")
           .rows(1, 3)
           .line("7 8 9 ZONE 2")
           .rows(2, 2)
           .plain_blocks(3, 12)
           .text(),
       std::vector<block_result>{{6, "ZONE 1", 1}} + plain_results(3, 12)},
      {"headers that begin with T, F, I and N end the rows before them",
       input_file()
           .line("TITLE = block one")
           .rows(1, 3)
           .line("F 2")
           .rows(2, 3)
           .line("Inlet 3")
           .rows(3, 3)
           .line("Name 4")
           .rows(4, 3)
           .line("T")
           .rows(5, 3)
           .line("'quoted' 6")
           .rows(6, 3)
           .plain_blocks(7, 11)
           .text(),
       std::vector<block_result>{{3, "TITLE = block one", 1},
                                 {3, "F 2", 2},
                                 {3, "Inlet 3", 3},
                                 {3, "Name 4", 4},
                                 {3, "T", 5},
                                 {3, "'quoted' 6", 6}} +
           plain_results(7, 11)},
      {"a bad token inside a block starts the next block; the last header is never read",
       input_file()
           .line("ZONE 1")
           .rows(1, 2)
           .line("1.0 2.0 abc")
           .rows(2, 4)
           .plain_blocks(3, 12)
           .text(),
       std::vector<block_result>{{2, "ZONE 1", 1}, {4, "1.0 2.0 abc", 2}} + plain_results(3, 11)},
      {"CR LF line ends", input_file().plain_blocks(1, 11).crlf(), plain_results(1, 11)},
      {"rows spread over several records",
       [] {
         input_file file;
         for (int b = 1; b <= block_count; ++b) {
           file.line("ZONE " + std::to_string(b));
           const std::string x = fixed(b + 0.5, 3);
           file.line(x).line("1.0 101.0");  // row 1: x, then y and z
           file.line(x + " 2.0,").line("").line("  ").line("102.0");
           file.line(x + ",").line("3.0,103.0 ignored rest");
         }
         return file.text();
       }(),
       plain_results(1, 11)},
  };
  for (const scenario& s : scenarios) check_run(s);
}

}  // namespace
