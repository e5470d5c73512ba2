// SPDX-License-Identifier: Apache-2.0
// Configure-time check (cmake/from_chars_subnormals.cmake): the converter
// reads every number with std::from_chars and needs a subnormal result
// rounded like any other, not flushed to zero. A library that goes through
// strtod (libstdc++ before 12) calls a subnormal out of range instead; the
// converter then asks strtod itself, so that answer passes when strtod gives
// the right bits. Prints the standard library's name, then a line for every
// text that converts wrong; exits with 1 if one does.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// One conversion to check. The expected result is given as a bit pattern so that the comparison is
// exact to the last bit: an exponent field of zero with a nonzero fraction is a subnormal, as in
// 0x000FFFFFFFFFFFFF, and one step further, 0x0010000000000000, is the smallest normal.
struct sample {
  const char* what;
  const char* text;
  std::uint64_t bits;  // of the correctly rounded double
};

// The exact texts are the decimal expansions of binary fractions: any digit
// more or less and they would no longer be halfway between two doubles.
const sample samples[] = {
    {"the smallest subnormal", "4.9406564584124654e-324", 0x0000000000000001},
    {"the smallest subnormal, shortest text", "5e-324", 0x0000000000000001},
    {"a subnormal inside the range", "1e-310", 0x000012688B70E62B},
    {"the largest subnormal", "2.2250738585072009e-308", 0x000FFFFFFFFFFFFF},
    {"2.5 times the smallest subnormal, exactly (a tie, to even: down)",
     "1.2351641146031163604414219821705534309126495065358119110639642062516887681755218796"
     "632495909040899809494914117386142943273166417758898494909969369900269546953157517829"
     "757785113196145429196224552592217965901424968268076250159685228839124609682811834931"
     "829240378500792884634951853155964139779275666463917169204675989007765623298631789787"
     "311383232636413610028187003242749988548299735227010414083113118928696725368169503983"
     "880965288753370088162336800484475670267768729258330567111883339302081079840230957233"
     "645920150265028765424524382695855693295823119762456311826940939818119686640211945509"
     "336174248834117544931694293962814151377997828762227753627594656845418127389593474333"
     "9974841620248529105142565927256981069188614130727188467062660492956638336181640625e-"
     "323",
     0x0000000000000002},
    {"halfway between the largest subnormal and the smallest normal, exactly (a tie, to "
     "even: up)",
     "2.2250738585072011360574097967091319759348195463516456480234261097248222220210769455"
     "165295239081350879141491589130396211068700864386945946455276572074078206217433799881"
     "410632673292535522868813721490129811224514518898490572223072852551331557550159143974"
     "763979834118019993239625482890171070818506906306666559949382757725720157630626906633"
     "326475653000092458883164330377797918696120494973903778297049050510806099407302629371"
     "289589500035837999672072543043602840788957717961509455167482434710307026091446215722"
     "898802581825451803257070188608721131280795122334262883686223215037756666225039825343"
     "359745688844239002654981983854879482922068947216898310996983658468140228542433306603"
     "398508864458040010349339704275671864433837704860378616227717385456230658746790140867"
     "2332763671875e-308",
     0x0010000000000000},
    {"the same with its last digit one less (below the tie: down)",
     "2.2250738585072011360574097967091319759348195463516456480234261097248222220210769455"
     "165295239081350879141491589130396211068700864386945946455276572074078206217433799881"
     "410632673292535522868813721490129811224514518898490572223072852551331557550159143974"
     "763979834118019993239625482890171070818506906306666559949382757725720157630626906633"
     "326475653000092458883164330377797918696120494973903778297049050510806099407302629371"
     "289589500035837999672072543043602840788957717961509455167482434710307026091446215722"
     "898802581825451803257070188608721131280795122334262883686223215037756666225039825343"
     "359745688844239002654981983854879482922068947216898310996983658468140228542433306603"
     "398508864458040010349339704275671864433837704860378616227717385456230658746790140867"
     "2332763671874e-308",
     0x000FFFFFFFFFFFFF},
};

// The macros come from the standard library's own headers, so this test has to stand after the
// includes.
const char* library() {
#if defined(_LIBCPP_VERSION)
  return "libc++";
#elif defined(__GLIBCXX__)
  return "libstdc++";
#else
  return "an unknown C++ standard library";
#endif
}

// Goes with library(): the value is whatever the library's own macro holds, so numbers of
// different libraries are not comparable. It is 0 when neither macro is defined, which includes a
// libstdc++ that lacks _GLIBCXX_RELEASE.
long library_version() {
#if defined(_LIBCPP_VERSION)
  return static_cast<long>(_LIBCPP_VERSION);
#elif defined(_GLIBCXX_RELEASE)
  return static_cast<long>(_GLIBCXX_RELEASE);
#else
  return 0;
#endif
}

}  // namespace

int main() {
  std::printf("%s %ld\n", library(), library_version());
  int wrong = 0;
  for (const sample& s : samples) {
    const char* const end = s.text + std::strlen(s.text);
    double value = -1.0;
    const std::from_chars_result result = std::from_chars(s.text, end, value);
    const double expected = std::bit_cast<double>(s.bits);
    const auto got = std::bit_cast<std::uint64_t>(value);
    if (result.ec == std::errc{} && result.ptr == end && got == s.bits) continue;
    if (result.ec == std::errc::result_out_of_range &&
        std::bit_cast<std::uint64_t>(std::strtod(s.text, nullptr)) == s.bits) {
      continue;
    }
    ++wrong;
    std::printf("%s: expected %a (bits %016llX), got ", s.what, expected,
                static_cast<unsigned long long>(s.bits));
    if (result.ec == std::errc::result_out_of_range) {
      std::printf("out of range\n");
    } else if (result.ec != std::errc{}) {
      std::printf("error %d\n", static_cast<int>(result.ec));
    } else if (result.ptr != end) {
      std::printf("%td of %td characters read\n", result.ptr - s.text, end - s.text);
    } else {
      std::printf("%a (bits %016llX)\n", value, static_cast<unsigned long long>(got));
    }
  }
  return wrong == 0 ? 0 : 1;
}
