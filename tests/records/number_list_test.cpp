// SPDX-License-Identifier: Apache-2.0
#include "records/number_list.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "records/unit.h"
#include "support/temp_dir.h"

namespace records {
namespace {

// Reads lists of three doubles through read_number_list and holds the results against tables of
// inputs. In the file tests each input becomes a whole file, is connected to input_unit afresh and
// is read from its first record. The checks then cover the outcome, the items bit for bit and what
// read_record delivers next; after a read that did not end in done, step_back has to come before
// that fetch. One test repeats its reads with an observer and expects the same results as without
// one. Another reads a lone record given as text, with no unit involved.
constexpr double inf = std::numeric_limits<double>::infinity();
// The NaN of a word without a plus sign carries the sign bit.
const double nan_word = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});

// What the next read_record delivers after the read (after a step back when
// the read did not end in done): a record, or the end of the file.
constexpr std::string_view at_end = "<end of file>";

// One input with everything expected of its read. Since the items start as 111, 222 and 333, one
// of these numbers in the items column at its own position means that the read must leave that
// item alone.
struct row {
  // Owned, because constant_of builds some inputs at run time. The view in `then` needs no such
  // care: each row gives it a literal or at_end, which last as long as the program.
  std::string input;  // the whole file
  outcome result;
  double items[3];  // before the read: 111, 222, 333
  // An empty view turns the check of the next record off, so a row cannot use it to expect an
  // empty record.
  std::string_view then;
  const char* why;
};

// The two errors that end a row: 59 and 64.
const outcome syntax = outcome::error(message::syntax_error);
const outcome conversion = outcome::error(message::conversion_error);
const outcome done = outcome::done();
const outcome end_of_file = outcome::end_of_file();

// `length` counts the letters without the two quotation marks. Length 2049 therefore makes a
// constant of 2051 characters with its marks, which the table expects to be read through and
// refused as a conversion error; 2050 is expected to be a syntax error instead.
std::string constant_of(std::size_t length) { return "'" + std::string(length, 'c') + "' 1 2\n"; }

// GoogleTest builds a new fixture object for each test, so the directory and file path are new
// each time while input_unit is shared by them all. A test therefore calls open_with before it
// reads, and again whenever it wants to start over at the first record.
class NumberListFile : public ::testing::Test {
 protected:
  // Writes `input` as the whole file and connects unit 2 to it afresh: unit
  // state lasts as long as the process.
  void open_with(std::string_view input) {
    // Written before the unit is connected, so that the open with old_file status finds an
    // existing file holding the new content.
    test_support::write_file(file_, input);
    // ASSERT_EQ leaves the function with a plain return when it fails, which is why this helper
    // has to return void.
    ASSERT_EQ(open_unit(input_unit, file_.string(), open_status::old_file), outcome::done());
  }

  // Maps the end of the file to the at_end text, so that callers check a record and the end of the
  // file with the same string comparison. The record is returned as a string of its own, which
  // stays valid whatever later reads do to the storage behind the view.
  static std::string next_record() {
    std::string_view record;
    const outcome fetched = read_record(input_unit, record);
    if (fetched == outcome::end_of_file()) return std::string(at_end);
    // EXPECT and not ASSERT, because the function returns a value. An unexpected outcome is
    // reported with its number and the caller still gets a string.
    EXPECT_TRUE(fetched.is_done()) << base::number_of(fetched.name);
    return std::string(record);
  }

  test_support::temp_dir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  std::filesystem::path file_ = dir_ / "rows.dat";
};

// Takes references to arrays of exactly three, so passing a list of another length does not
// compile.
void expect_items(const double (&actual)[3], const double (&expected)[3]) {
  for (int i = 0; i < 3; ++i) {
    // Compares bits because == is wrong here in two ways: a NaN equals nothing, not even itself,
    // and -0 equals +0. With bits, the sign of a NaN counts too, which is what nan_word relies on.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i]))
        << "item " << i + 1 << ": " << actual[i] << " expected " << expected[i];
  }
}

// Runs each row on a freshly connected file, so that no row depends on where the one before it
// stopped. Besides the values, it checks that a read gives back the memory it took, on the failing
// paths as well as on the successful ones.
TEST_F(NumberListFile, ReadsEachRowAsTheFormatSays) {
  // Failing rows also fix what was stored before the failure. "2 ZONE" keeps the 2 and leaves 222
  // and 333; "1e309" stores infinity and then reports the conversion error; "1e+" is refused
  // before anything is stored. In a successful row the rest of the last record used is dropped:
  // "1,5 2 3" gives 1, 5 and 2, and the 3 is never seen.
  const std::vector<row> rows = {
      // Separators and null values.
      {"1.5 2.5 3.5\n", done, {1.5, 2.5, 3.5}, at_end, "blanks separate"},
      {"1.5,2.5,3.5\n", done, {1.5, 2.5, 3.5}, at_end, "commas separate"},
      {"\t1.5\t2.5\t3.5\n", done, {1.5, 2.5, 3.5}, at_end, "tabs separate"},
      {"1.5 2.5 3.5 4.5\nnext\n", done, {1.5, 2.5, 3.5}, "next", "4.5 is never read"},
      {",2.5,3.5\n", done, {111, 2.5, 3.5}, at_end, "a comma before the first value is null"},
      {"1.5,,3.5\n", done, {1.5, 222, 3.5}, at_end, "two commas give one null"},
      {"1.5, ,3.5\n", done, {1.5, 222, 3.5}, at_end, "blanks between commas change nothing"},
      {"1.5,,,3.5\n", done, {1.5, 222, 333}, at_end, "three commas give two nulls"},
      {"1.5,2.5,\n3.5\n", done, {1.5, 2.5, 3.5}, at_end, "a trailing comma is a separator"},
      {"1.5,2.5,\n,3.5\n", done, {1.5, 2.5, 333}, at_end, "comma, record end, comma: null"},
      {"1.5,\n,2.5 3.5\n", done, {1.5, 222, 2.5}, at_end, "comma, record end, comma: null"},
      {"1.5\n,2.5 3.5\n", done, {1.5, 2.5, 3.5}, at_end, "a comma after a number is a separator"},
      {"1.5 2.5\n3.5 4.5 5.5\nnext\n", done, {1.5, 2.5, 3.5}, "next", "the rest is dropped"},
      {"1.5\n\n2.5\n  \t \n3.5\n", done, {1.5, 2.5, 3.5}, at_end, "empty and blank records"},
      {"1.5 2.5 3.5\r\n", done, {1.5, 2.5, 3.5}, at_end, "CR LF line ends"},
      {"1.5 \r 2.5 3.5\n", done, {1.5, 2.5, 3.5}, at_end, "a CR between values is a blank"},
      {"1.5 2.5 3.5\r\r\n", syntax, {1.5, 2.5, 333}, "1.5 2.5 3.5\r", "CR ends no number"},
      {"1,5 2 3\n", done, {1, 5, 2}, at_end, "the comma separates"},

      // The slash.
      {"1.5 2.5 /\n", done, {1.5, 2.5, 333}, at_end, "slash keeps the rest"},
      {"1.5/ 9\nnext\n", done, {1.5, 222, 333}, "next", "a slash ends a number"},
      {"/ header line 1 2 3\nnext\n", done, {111, 222, 333}, "next", "a header that is a slash"},
      {"1.5,/\n", done, {1.5, 222, 333}, at_end, "slash after a separator comma"},

      // Repeat counts.
      {"3*1.5\n", done, {1.5, 1.5, 1.5}, at_end, "count fills the list"},
      {"2*1.5 2.5\n", done, {1.5, 1.5, 2.5}, at_end, "count then a value"},
      {"2* 3.5\n", done, {111, 222, 3.5}, at_end, "blank after the asterisk: nulls"},
      {"2*,3.5\n", done, {111, 222, 3.5}, at_end, "comma after the asterisk: nulls"},
      {"2*, ,3.5\n", done, {111, 222, 333}, at_end, "the comma after r* counts as a comma"},
      {"2* ,3.5\n", done, {111, 222, 3.5}, at_end, "a comma after r*blank separates"},
      {"2*\n3.5\n", done, {111, 222, 3.5}, at_end, "record end after the asterisk: nulls"},
      {"5* 6 7\nnext\n", done, {111, 222, 333}, "next", "a repeat past the list ends there"},
      {"0*5 6 7\n", done, {5, 6, 7}, at_end, "count 0 acts as 1"},
      {"2*1.5\n3.5\n", done, {1.5, 1.5, 3.5}, at_end, "the list goes on after a repeat"},
      {"2*\r\r\n3.5 4.5\n", done, {3.5, 3.5, 4.5}, at_end, "CR after r*: the value comes later"},
      {"1.5 2*/\n", done, {1.5, 222, 333}, at_end, "a repeated slash ends the list"},
      {"2147483647*1\n", done, {1, 1, 1}, at_end, "largest 32-bit count"},
      {"+2*5 6\n", done, {5, 5, 6}, at_end, "a plus sign is allowed on a count"},
      {"-0*5 6 7\n", done, {5, 6, 7}, at_end, "minus zero is zero"},
      {"2*\n", end_of_file, {111, 222, 333}, at_end, "file ends after null repeats"},
      {"1.5*2 3 4\n", conversion, {111, 222, 333}, "1.5*2 3 4", "a count with a point"},
      {"1e2*5 1 2\n", conversion, {111, 222, 333}, "1e2*5 1 2", "a count with an exponent"},
      {"2147483648*1\n", conversion, {111, 222, 333}, "2147483648*1", "count beyond 32 bits"},
      {"-2*5 6 7\n", conversion, {111, 222, 333}, "-2*5 6 7", "negative counts are refused"},
      {"1*2*3 4 5\n", syntax, {111, 222, 333}, "1*2*3 4 5", "a count repeating a count"},
      {"*5 6 7\n", syntax, {111, 222, 333}, "*5 6 7", "a count without digits"},
      {"2*'a' 1\n", conversion, {111, 222, 333}, "2*'a' 1", "a repeated constant"},
      {"nan*2 1 2\n", conversion, {nan_word, 222, 333}, "nan*2 1 2", "an asterisk is in a word"},

      // End of file.
      {"1.5 2.5\n", end_of_file, {1.5, 2.5, 333}, at_end, "file ends after two values"},
      {"", end_of_file, {111, 222, 333}, at_end, "no record left"},
      {"1.5,\n", end_of_file, {1.5, 222, 333}, at_end, "file ends after a trailing comma"},

      // Numbers.
      {"1.5;2.5;3.5\n", syntax, {111, 222, 333}, "1.5;2.5;3.5", "a semicolon"},
      {"1.5 2.5 3.5)\n", done, {1.5, 2.5, 3.5}, at_end, "the parenthesis is never looked at"},
      {"1.5 2.5) 3.5\n", syntax, {1.5, 2.5, 333}, "1.5 2.5) 3.5", "a value begins with )"},
      {"1 2 3 any text\n", done, {1, 2, 3}, at_end, "text after the list"},
      {"1 2 3text\n", syntax, {1, 2, 333}, "1 2 3text", "a letter ends no number"},
      {"ZONE A\n", syntax, {111, 222, 333}, "ZONE A", "a header that begins with a letter"},
      {"2 ZONE\n", syntax, {2, 222, 333}, "2 ZONE", "earlier items keep their values"},
      {"1e 2 3\n", done, {1, 2, 3}, at_end, "exponent letter without digits"},
      {"1e+ 2 3\n", syntax, {111, 222, 333}, "1e+ 2 3", "ends in a sign"},
      {"1+ 2 3\n", syntax, {111, 222, 333}, "1+ 2 3", "ends in a sign"},
      {"+-1 2 3\n", syntax, {111, 222, 333}, "+-1 2 3", "sign after sign"},
      {"+ 2 3\n", syntax, {111, 222, 333}, "+ 2 3", "a lone sign"},
      {". 2 3\n", syntax, {111, 222, 333}, ". 2 3", "a lone point"},
      {"1.0+5 2 3\n", done, {100000, 2, 3}, at_end, "a sign alone starts the exponent"},
      {"1D3 1Q3 1e3\n", done, {1000, 1000, 1000}, at_end, "every exponent letter"},
      {"+.5 -5. .5E1\n", done, {0.5, -5, 5}, at_end, "points and signs"},
      {"1.5e3.0 2 3\n", syntax, {111, 222, 333}, "1.5e3.0 2 3", "a second point"},
      {"1e5e5 2 3\n", syntax, {111, 222, 333}, "1e5e5 2 3", "a second exponent letter"},
      {"1-2-3 4 5\n", conversion, {0, 222, 333}, "1-2-3 4 5", "the item holds the invalid +0"},
      {"1e309 2 3\n", conversion, {inf, 222, 333}, "1e309 2 3", "overflow stores infinity"},
      {"1e-400 2 3\n", done, {0, 2, 3}, at_end, "underflow is no error"},
      {"1\xE9 2 3\n", syntax, {111, 222, 333}, "1\xE9 2 3", "a byte above 127"},

      // Infinity and NaN words.
      {"NaN 1 2\n", done, {nan_word, 1, 2}, at_end, "NaN"},
      {"Inf 1 2\n", done, {inf, 1, 2}, at_end, "Inf"},
      {"-inf 1 2\n", done, {-inf, 1, 2}, at_end, "a sign before the word"},
      {"INFINITY 1 2\n", done, {inf, 1, 2}, at_end, "the long word"},
      {"Name 1 2\n", conversion, {0, 222, 333}, "Name 1 2", "a word that is not a number"},
      {"Inlet 1 2\n", conversion, {0, 222, 333}, "Inlet 1 2", "a word that is not a number"},
      {"I 1 2\n", conversion, {0, 222, 333}, "I 1 2", "a lone I"},
      {"INFx 1 2\n", conversion, {inf, 222, 333}, "INFx 1 2", "INF with more after it"},
      {"1 2 NaN(12)\n", done, {1, 2, nan_word}, at_end, "a NaN tag"},
      {"NaN(12) 1 2\n", syntax, {nan_word, 222, 333}, "NaN(12) 1 2", ") begins value 2"},
      {"1 2 -nan(x_1)\n", done, {1, 2, nan_word}, at_end, "a signed NaN with a tag"},
      {"NaN(12 1) 2 3\n", conversion, {nan_word, 222, 333}, "NaN(12 1) 2 3", "blank in a tag"},
      {"1 2 NaN(12\n", conversion, {1, 2, nan_word}, "1 2 NaN(12", "the record ends in a tag"},
      {"NaN) 1 2\n", syntax, {nan_word, 222, 333}, "NaN) 1 2", "a ) closes no tag here"},
      {"INF) 1 2\n", syntax, {inf, 222, 333}, "INF) 1 2", "only a NaN tag takes a ) in"},
      {"1n 2 3\n", syntax, {111, 222, 333}, "1n 2 3", "N only at the start"},

      // Logical and character constants.
      {"TITLE x\n", conversion, {111, 222, 333}, "TITLE x", "a header that begins with T"},
      {"F 1 2\n", conversion, {111, 222, 333}, "F 1 2", "F is a logical constant"},
      {"t 1 2\n", conversion, {111, 222, 333}, "t 1 2", "either case"},
      {".TRUE. 1 2\n", conversion, {111, 222, 333}, ".TRUE. 1 2", "point then T"},
      {"'abc' 1 2\n", conversion, {111, 222, 333}, "'abc' 1 2", "a character constant"},
      {"\"it\"\"s\" 1 2\n", conversion, {111, 222, 333}, "\"it\"\"s\" 1 2", "doubled mark"},
      {"'ab\ncd' 1 2\n", conversion, {111, 222, 333}, "cd' 1 2", "constant over a record end"},
      {"'abc\n", syntax, {111, 222, 333}, at_end, "the file ends inside a constant"},
      {"'ab\n\ncd\n", syntax, {111, 222, 333}, at_end, "ends inside, over records"},
      {constant_of(2049), conversion, {111, 222, 333}, "", "the longest constant kept"},
      {constant_of(2050), syntax, {111, 222, 333}, "", "one character too many"},

      // Parenthesised pairs.
      {"(1.5,2.5) 3.5 4.5\n", done, {1.5, 3.5, 4.5}, at_end, "a pair gives its first number"},
      {"( 1.5 , 2.5 ) 3.5 4.5\n", done, {1.5, 3.5, 4.5}, at_end, "blanks inside a pair"},
      {"(\n1.5\n,\n2.5\n)\n3.5 4.5\nnext\n", done, {1.5, 3.5, 4.5}, "next", "over records"},
      {"(1.5 2.5) 3.5 4.5\n", syntax, {1.5, 222, 333}, "(1.5 2.5) 3.5 4.5", "no comma"},
      {"1 2 (3 4)\n", syntax, {1, 2, 3}, "1 2 (3 4)", "no comma, last item"},
      {"(1.5,2.5 3.5\n", syntax, {1.5, 222, 333}, "(1.5,2.5 3.5", "no right parenthesis"},
      {"((1,2),3) 4 5\n", syntax, {111, 222, 333}, "((1,2),3) 4 5", "nested pair"},
      {"(1,(2)) 4 5\n", syntax, {1, 222, 333}, "(1,(2)) 4 5", "nested second value"},
      {"(1,-inf) 2 3\n", done, {1, 2, 3}, at_end, "second value an infinity"},
      {"(1,n) 2 3\n", done, {1, 2, 3}, at_end, "a word's first letter is enough"},
      {"(1,+1.5E3) 2 3\n", done, {1, 2, 3}, at_end, "second value with an exponent"},
      {"(1,1e+3) 2 3\n", syntax, {1, 222, 333}, "(1,1e+3) 2 3", "no exponent sign"},
      {"(1,.5) 2 3\n", syntax, {1, 222, 333}, "(1,.5) 2 3", "digits come first"},
      {"(1,2x) 3 4\n", syntax, {1, 222, 333}, "(1,2x) 3 4", "junk after the second"},
      {"(1-2-3,1) 2 3\n", conversion, {0, 222, 333}, "(1-2-3,1) 2 3", "first not converted"},
      {"2*(1.5,2.5) 3.5\n", done, {1.5, 1.5, 3.5}, at_end, "a repeated pair"},
      {"3*(1.5,\n2.5)\n", done, {1.5, 1.5, 1.5}, at_end, "a repeated pair over records"},
      {"(1.5,\n", end_of_file, {1.5, 222, 333}, at_end, "the file ends inside a pair"},
      {"(\n", end_of_file, {111, 222, 333}, at_end, "the file ends before the first"},
      {"(,1.5) 2 3\n", syntax, {111, 222, 333}, "(,1.5) 2 3", "first value null"},
      {"(/) 2 3\n", syntax, {111, 222, 333}, "(/) 2 3", "first value a slash"},
      {"('a',1) 2 3\n", syntax, {111, 222, 333}, "('a',1) 2 3", "first value a constant"},
      {"(2*1,1) 2 3\n", syntax, {111, 222, 333}, "(2*1,1) 2 3", "first value a count"},
      {"(NaN(1),2) 3 4\n", syntax, {nan_word, 222, 333}, "(NaN(1),2) 3 4", ") after the first"},
  };

  // The allocation pair keeps a released text area back for the next read,
  // so the heap holds one area from the first read on. A read that kept its
  // area would make the next one take a new block: the heap grows then.
  open_with("1 2 3\n");
  double first_items[3] = {};
  ASSERT_EQ(read_number_list(input_unit, first_items), done);

  for (const row& r : rows) {
    // Adds the input and the reason to each failure reported in this pass, including those from
    // expect_items, which by itself can name only the item's position.
    SCOPED_TRACE(::testing::Message() << '"' << r.input << "\": " << r.why);
    open_with(r.input);
    // Three different markers, set anew for each row, so that an untouched item can be told from
    // one that received a neighbour's value.
    double items[3] = {111, 222, 333};
    // Measured after the file is connected and the trace is built, so that the read is the only
    // thing between the two measurements that can change the heap.
    const std::size_t in_use = mallinfo2().uordblks;
    const outcome result = read_number_list(input_unit, items);
    // Comes first among the checks, since a failing expectation stores its message on the heap and
    // would change the figure.
    EXPECT_EQ(mallinfo2().uordblks, in_use) << "the text area is released";
    EXPECT_EQ(result.kind, r.result.kind);
    EXPECT_EQ(result.name, r.result.name);
    expect_items(items, r.items);
    if (!result.is_done()) {
      // After an error the record in which the read stopped comes again: for a constant begun in
      // one record and closed in the next, "'ab\ncd' 1 2", that is "cd' 1 2" and not the first
      // line. When the read ran into the end of the file, the step only undoes that, so "1.5
      // 2.5\n" is followed by at_end and not by its record.
      ASSERT_EQ(step_back(input_unit), outcome::done());
    }
    if (!r.then.empty()) {
      EXPECT_EQ(next_record(), r.then);
    }
  }
}

// The account of a read, written out: each value as its kind's letter and
// the record it came from, then how the read ended.
class account_text final : public list_observer {
 public:
  // Grows with each call and is never cleared, as is the record count, so one object serves one
  // read. For "1 2\n" it ends up as "n0 n0 | 1 records, 24 ''".
  std::string text;

 private:
  // Counts blank records as well: "1 2\n\n3 4\n" comes to 3 records, and its third value is
  // reported as n2, because records are numbered from 0.
  void fetched(std::string_view) override { ++records_; }
  // Leaves out the value itself; the tests that need it compare the items directly.
  void took(value_kind kind, double, int record) override {
    // Indexed by the numeric value of value_kind, so the order must follow the enumerators and a
    // new kind needs its letter here. As the rows below show, r marks a repeated value, - a null,
    // / the slash, o an exponent lacking its letter or digits, and z a repeat count of 0.
    static constexpr char letters[] = {'n', 'p', 'r', '-', '/', 'o', 'z'};
    // The letter is a char, but its right operand is a std::string, so this + joins text and does
    // no arithmetic.
    text += letters[static_cast<int>(kind)] + std::to_string(record) + " ";
  }
  // Writes the optional parts only when they apply, which keeps the account of a plain row short.
  // A fault that began in record 0 gets no "from record"; one that began later does, even if the
  // read went on from there: a quotation opened in record 1 and closed in record 3 gives "4
  // records" and "from record 1".
  void ended(const list_end& end) override {
    text += "| " + std::to_string(records_) + " records, ";
    // Anything but done is written as its number, and that includes the end of the file, which
    // appears as 24 beside the errors 59 and 64.
    text += end.result.is_done() ? "done" : std::to_string(base::number_of(end.result.name));
    text += " '" + std::string(end.text) + "'";
    if (end.text_joined) text += " joined";
    if (end.repeats_left > 0) text += " " + std::to_string(end.repeats_left) + " left";
    if (end.fault != list_fault::none) text += std::string(" ") + fault_text(end.fault);
    if (end.fault_record > 0) text += " from record " + std::to_string(end.fault_record);
  }
  int records_ = 0;
};

// Reads each input twice, first without and then with an observer. The plain read serves as the
// standard for outcome, items and next record, so the table states only the account.
TEST_F(NumberListFile, AnObservedReadTellsWhatItTookAndReadsAsAnUnobservedOne) {
  struct account_row {
    std::string input;
    std::string account;
    const char* why;
  };
  // An account lists the values in the order taken, then the end. In "2*1 2*3" the first count
  // supplies two values and the second only one before the list is full, hence "r0 r0 r0" and "1
  // left". The quoted text is what remains after the last value, or the offending piece when the
  // read fails; "joined" tells that it touches the value before it, as in "3/" but not in "3 /".
  const std::vector<account_row> rows = {
      {"1 2 3\n", "n0 n0 n0 | 1 records, done ''", "a plain row"},
      {"1 2 3 junk\n", "n0 n0 n0 | 1 records, done 'junk'", "text left after the row"},
      {"1 2 3 , \n", "n0 n0 n0 | 1 records, done ''", "a comma that only separates"},
      {"1 2 3,,\n", "n0 n0 n0 | 1 records, done ','", "a second comma would be a null"},
      {"1 2\n\n3 4\n", "n0 n0 n2 | 3 records, done '4'", "a row over records, a blank one"},
      {"1,,3\n", "n0 -0 n0 | 1 records, done ''", "a null value"},
      {"2*5 6\n", "r0 r0 n0 | 1 records, done ''", "a repeat count"},
      {"2* 6\n", "-0 -0 n0 | 1 records, done ''", "a repeated null"},
      {"1 / x\n", "n0 /0 | 1 records, done 'x'", "a slash ends the list"},
      {"(1,2) 3 4\n", "p0 n0 n0 | 1 records, done ''", "a pair"},
      {"1 2 nan()\n", "n0 n0 n0 | 1 records, done ')' joined", "the list goes on from a tag's ')'"},
      {"1 2 1e999\n", "n0 n0 | 1 records, 64 '1e999' a value out of range for a double",
       "a number out of range"},
      {"1;2;3\n",
       "| 1 records, 59 '1;2;3' split by a character that separates nothing (values are "
       "separated by blanks or commas)",
       "a separator that separates nothing"},
      {"12abc 1 2\n", "| 1 records, 59 '12abc' a number with a character that no number holds",
       "a broken number"},
      {"1 2\nZONE A\n", "n0 n0 | 2 records, 59 'ZONE' a non-number from record 1",
       "a row cut short"},
      {"1 2\n", "n0 n0 | 1 records, 24 ''", "the file ends inside the row"},
      {"NOTE 5 6\n", "| 1 records, 64 'NOTE' a non-number", "a word that is no number"},
      {".true. 1 2\n", "| 1 records, 64 '.true.' a logical constant, not a number", "a logical"},
      {"'ab' 1 2\n", "| 1 records, 64 ''ab'' a character constant, not a number", "a constant"},
      {") 1 2\n", "| 1 records, 59 ')' a right parenthesis without a pair it closes",
       "a lone parenthesis"},
      {"(1 2) 3\n", "| 1 records, 59 '(1' a parenthesised pair that is not two numbers",
       "a pair without its comma"},
      {"-2*5 1 2\n", "| 1 records, 64 '-2*5' a repeat count below 0, beyond 2147483647 or repeated",
       "a negative repeat count"},
      {"1.0+5 1e 2.5d\n", "o0 o0 o0 | 1 records, done ''", "exponents without a letter or digits"},
      {"1.5D3 2e-1 3\n", "n0 n0 n0 | 1 records, done ''", "exponents any reader takes"},
      {"0*5 1 2\n", "z0 n0 n0 | 1 records, done ''", "a repeat count of 0 gives one value"},
      {"2*1e 3\n", "o0 o0 n0 | 1 records, done ''", "an odd number repeated"},
      {"1 2 3/\n", "n0 n0 n0 | 1 records, done '/' joined",
       "text that holds on to the third value"},
      {"1 2 3 /\n", "n0 n0 n0 | 1 records, done '/'", "text apart from it"},
      {"2*1 2*3\n", "r0 r0 r0 | 1 records, done '' 1 left", "a repeat count with a value left"},
      {"1 2\n\"a\nb\nc\" 3\n",
       "n0 n0 | 4 records, 64 'c\"' a character constant, not a number from record 1",
       "a quotation that runs over records"},
      {"1\n(2,\nx)\n",
       "n0 | 3 records, 59 'x' a parenthesised pair that is not two numbers from record 1",
       "a pair that goes on into the next record"},
  };
  for (const account_row& r : rows) {
    SCOPED_TRACE(::testing::Message() << '"' << r.input << "\": " << r.why);
    open_with(r.input);
    double plain_items[3] = {111, 222, 333};
    const outcome plain = read_number_list(input_unit, plain_items);
    // Fetched only after a successful read, because a failed one would need step_back first.
    const std::string plain_next = plain.is_done() ? next_record() : "";

    // Connects the file again so that the observed read starts at the first record, just as the
    // plain one did.
    open_with(r.input);
    double items[3] = {111, 222, 333};
    account_text account;
    const outcome observed = read_number_list(input_unit, items, account);
    EXPECT_EQ(account.text, r.account);
    EXPECT_EQ(observed, plain);
    expect_items(items, plain_items);
    if (observed.is_done()) {
      EXPECT_EQ(next_record(), plain_next);
    }
  }
}

// Uses the overload that takes the record's text, so it needs neither the fixture nor a unit. A
// list that is still short when the text runs out ends as end_of_file, since no further record can
// supply the rest: "1 2" gives two values and then 24. Even an empty text counts as one record.
TEST(NumberListText, ARecordAloneReadsAsIfTheFileEndedAfterIt) {
  const struct {
    std::string_view record;
    outcome result;
    std::string account;
  } rows[] = {
      {"1 2 3", outcome::done(), "n0 n0 n0 | 1 records, done ''"},
      {"1 2", outcome::end_of_file(), "n0 n0 | 1 records, 24 ''"},
      {"ZONE T=\"a\"", outcome::error(message::syntax_error),
       "| 1 records, 59 'ZONE' a non-number"},
      {"", outcome::end_of_file(), "| 1 records, 24 ''"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.record);
    double items[3] = {};
    account_text account;
    EXPECT_EQ(read_number_list(r.record, items, account), r.result);
    EXPECT_EQ(account.text, r.account);
  }
}

// The run reads rows until one fails, steps back and reads the failing
// record as the next header, whether the record is still in the buffer or
// has to be read from the file again.
TEST_F(NumberListFile, AfterAnErrorStepBackDeliversTheOffendingRecordAgain) {
  // `rows` is the number of reads that must succeed before the first failure, and `header` the
  // record that must come again after the step back.
  struct sequence {
    std::string input;
    int rows;
    std::string header;
    const char* why;
  };
  // Each line has 13 characters plus the digits of i, so the 600 lines add up to 140 + 1350 + 8000
  // = 9490 bytes ahead of the header.
  const std::string long_rows = [] {
    std::string text;
    for (int i = 0; i < 600; ++i)
      text += "1.25 2.5 " + std::to_string(i) + ".75\n";
    return text;
  }();
  // In the second case the failing read takes 4 and 5 and goes on into "TITLE 6", where it stops;
  // the step back returns to that record only, and the 4 5 line is lost. In the last case 8185
  // blanks and "1 2 3\n" make 8191 bytes, so the header begins at offset 8191. The case depends on
  // that position, so keep the number of blanks in step with the text after it.
  const std::vector<sequence> cases = {
      {"1 2 3\n4 5 6\nZONE B\n", 2, "ZONE B", "header after rows"},
      {"1 2 3\n4 5\nTITLE 6\n", 1, "TITLE 6", "only the last record of a read is read again"},
      {long_rows + "ZONE C\n", 600, "ZONE C", "header far into the file"},
      {std::string(8185, ' ') + "1 2 3\nZONE D\n", 1, "ZONE D", "header read again from the file"},
  };
  for (const sequence& c : cases) {
    SCOPED_TRACE(c.why);
    open_with(c.input);
    double items[3] = {0, 0, 0};
    int rows = 0;
    // Declared outside the loop because the checks after it need the outcome that stopped it; the
    // first pass overwrites this starting value.
    outcome result = outcome::done();
    while ((result = read_number_list(input_unit, items)).is_done())
      ++rows;
    EXPECT_EQ(rows, c.rows);
    // Tells a header that was refused from a file that simply ran out, which would also end the
    // loop. Only the kind is checked, since the headers fail differently: ZONE as a syntax error,
    // TITLE as a conversion error.
    ASSERT_EQ(result.kind, outcome_kind::error);
    ASSERT_EQ(step_back(input_unit), outcome::done());
    EXPECT_EQ(next_record(), c.header);
    // A second fetch shows that the step back moved by a single record and that reading then goes
    // on normally to the end of the file.
    EXPECT_EQ(next_record(), std::string(at_end));
  }
}

}  // namespace
}  // namespace records
