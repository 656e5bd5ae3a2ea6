/*
 * Checks the strict UTF-8 to UTF-16 conversion at the edges of each sequence length. Two tables
 * drive the parameterised suites: valid bytes must give exactly the listed units, and invalid
 * bytes must give false with a count of zero. A separate test covers output space. The tests go
 * through one wrapper, and preset the count to 99 so that a call which leaves it untouched is
 * noticed.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

struct Utf8Case {
  // Becomes part of the test's name through CaseName, so it must be unique in its table and hold
  // only letters, digits or underscores.
  const char* name;
  // Built from a literal, this stops at the first NUL; a case with an embedded NUL has to pass its
  // length, as NulIsACharacter does.
  std::string bytes;
  std::u16string units;  // The conversion of a valid input; unused for an invalid one.
};

std::string CaseName(const testing::TestParamInfo<Utf8Case>& param) { return param.param.name; }

bool Convert(const std::string& bytes, HostChar* out, size_t capacity, size_t* count) {
  return Utf8ToUtf16Strict(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out,
                           capacity, count);
}

class ValidUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8, ConvertsEveryByte) {
  HostChar out[16];
  size_t count = 99;
  // Stops on failure, because the next line reads out[0..count), which a failed conversion need
  // not have filled.
  ASSERT_TRUE(Convert(GetParam().bytes, out, std::size(out), &count));
  // Takes the length from count rather than from a terminator, so a NUL inside the text is
  // compared too.
  EXPECT_EQ(std::u16string(out, count), GetParam().units);
}

const Utf8Case kValid[] = {
    {"Empty", "", u""},
    {"Ascii", "AB", u"AB"},
    {"NulIsACharacter", std::string("A\0B", 3), std::u16string(u"A\0B", 3)},
    {"TwoBytesSmallest", "\xC2\x80", u"\u0080"},
    {"TwoBytesLargest", "\xDF\xBF", u"\u07FF"},
    {"ThreeBytesSmallest", "\xE0\xA0\x80", u"\u0800"},
    {"BelowSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"AboveSurrogates", "\xEE\x80\x80", u"\uE000"},
    {"ThreeBytesLargest", "\xEF\xBF\xBF", u"\uFFFF"},
    {"FourBytesSmallest", "\xF0\x90\x80\x80", u"\U00010000"},
    {"Largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"Mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
};
INSTANTIATE_TEST_SUITE_P(Utf8, ValidUtf8, testing::ValuesIn(kValid), CaseName);

class InvalidUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(InvalidUtf8, IsRejectedWithNoUnits) {
  HostChar out[16];
  size_t count = 99;
  EXPECT_FALSE(Convert(GetParam().bytes, out, std::size(out), &count));
  // Holds for ValidThenOverlong as well: its first two bytes are a good U+00E9, yet no unit may be
  // reported.
  EXPECT_EQ(count, 0u);
}

const Utf8Case kInvalid[] = {
    {"OverlongNul", "\xC0\x80", u""},
    {"OverlongTwoBytes", "\xC1\xBF", u""},
    {"OverlongThreeBytes", "\xE0\x9F\xBF", u""},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", u""},
    {"FirstSurrogate", "\xED\xA0\x80", u""},
    {"LastSurrogate", "\xED\xBF\xBF", u""},
    {"AboveLargest", "\xF4\x90\x80\x80", u""},
    {"FiveByteLead", "\xF8\x88\x80\x80\x80", u""},
    {"ByteFF", "\xFF", u""},
    {"StrayContinuation", "A\x80", u""},
    {"ContinuationMissing",
     "\xC3"
     "A",
     u""},
    {"TruncatedAtEnd", "AB\xE2\x82", u""},
    {"TruncatedFourBytes", "\xF0\x9F\x98", u""},
    {"ValidThenOverlong", "\xC3\xA9\xC0\xAF", u""},
};
INSTANTIATE_TEST_SUITE_P(Utf8, InvalidUtf8, testing::ValuesIn(kInvalid), CaseName);

TEST(Utf8Capacity, RefusesAConversionThatNeedsMoreUnits) {
  const std::string text = "ab\xF0\x9F\x98\x80";  // Four units: a, b and a surrogate pair.
  HostChar out[4];
  size_t count = 99;
  // With room for three units, a and b fit but the pair needs two more, so the whole conversion
  // fails instead of returning a prefix.
  EXPECT_FALSE(Convert(text, out, 3, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(Convert(text, out, 4, &count));
  EXPECT_EQ(count, 4u);
}

}  // namespace
}  // namespace velmo
