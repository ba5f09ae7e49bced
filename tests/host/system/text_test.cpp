// Tests of the text helpers: trimming, and reading a whole number that is
// not negative.
#include "host/system/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// One row of the trim table: the input text and what trimming should leave; the name becomes the
// test's suffix through the generator at the end of the instantiation.
struct TrimCase {
  const char* name;
  std::string_view text;
  std::string_view trimmed;
};

class Trimmed : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trimmed, LosesBlanksAndTabsAtEitherEndOnly) {
  EXPECT_EQ(host::trimmed(GetParam().text), GetParam().trimmed);
}

// Only blanks and tabs count as trimmable: runs of blanks inside the text are kept, and a carriage
// return or newline at either end stops the trim, so "\r3\n" comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, Trimmed,
    ::testing::Values(TrimCase{"Empty", "", ""}, TrimCase{"BlanksOnly", " \t ", ""},
                      TrimCase{"Untouched", "node 3", "node 3"},
                      TrimCase{"BothEnds", " \t12 \t", "12"},
                      TrimCase{"InnerBlanksKept", "  MARY  SMITH ", "MARY  SMITH"},
                      TrimCase{"OtherSpaceKept", "\r3\n", "\r3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value of std::nullopt means the whole text must be refused, not read as far as it goes.
struct NumberCase {
  const char* name;
  std::string_view text;
  std::optional<int> value;
};

class NonNegative : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NonNegative, TakesTheWholeTextOrNothing) {
  EXPECT_EQ(host::parse_non_negative(GetParam().text), GetParam().value);
}

// 2147483647 is accepted and one more is refused, so overflow gives nothing rather than a wrapped
// value; a sign, a leading blank, a trailing letter or a decimal point each refuse the text
// outright.
INSTANTIATE_TEST_SUITE_P(Texts, NonNegative,
                         ::testing::Values(NumberCase{"Zero", "0", 0},
                                           NumberCase{"LeadingZeros", "007", 7},
                                           NumberCase{"Largest", "2147483647", 2147483647},
                                           NumberCase{"TooLarge", "2147483648", std::nullopt},
                                           NumberCase{"Empty", "", std::nullopt},
                                           NumberCase{"Negative", "-1", std::nullopt},
                                           NumberCase{"Plus", "+1", std::nullopt},
                                           NumberCase{"Blank", " 1", std::nullopt},
                                           NumberCase{"Trailing", "1x", std::nullopt},
                                           NumberCase{"Fraction", "1.5", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
