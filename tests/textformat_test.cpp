// Decimal, the number formatter of every file the host writes, against the rule it replaces: the
// standard library's correctly rounded fixed text without trailing zeros. A row that differs
// from that rule in any byte shows here.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <system_error>

#include "output/textformat.h"
#include "tests/testhost.h"

namespace {

// The rule the formatter must give byte for byte.
std::string ReferenceDecimal(double value, int places) {
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

struct DecimalCase {
    const char* name;
    double value;
    int places;
    const char* text;
};

const DecimalCase decimalCases[] = {
    {"Zero", 0.0, 2, "0"},
    {"NegativeZero", -0.0, 2, "0"},
    {"NegativeRoundingToZero", -0.004, 2, "0"},
    {"NegativeRoundingAwayFromZero", -0.006, 2, "-0.01"},
    {"TrailingZerosDropped", 12.5, 4, "12.5"},
    {"WholeNumber", 40.0, 4, "40"},
    {"WholeNumberWithZeros", 1000100.0, 2, "1000100"},
    {"NoPlaces", 7.4, 0, "7"},
    {"TieAtNoPlacesToEvenDown", 2.5, 0, "2"},
    {"TieAtNoPlacesToEvenUp", 3.5, 0, "4"},
    {"TieAtLastPlaceToEvenDown", 0.125, 2, "0.12"},
    {"TieAtLastPlaceToEvenUp", 0.375, 2, "0.38"},
    {"NegativeTie", -0.625, 2, "-0.62"},
    {"JustBelowATie", 0.0049999999999999993, 2, "0"},
    {"JustAboveATie", 0.0050000000000000001, 2, "0.01"},
    {"BinaryBelowItsDecimal", 1.005, 2, "1"},
    {"BinaryAboveItsDecimal", 1.015, 2, "1.01"},
    {"RoundsUpIntoTheWholePart", 9.9999, 3, "10"},
    {"ManyPlaces", 0.1, 9, "0.1"},
    {"ManyPlacesKept", 1.0 / 3.0, 9, "0.333333333"},
    {"SixPlaces", 0.0868055555, 6, "0.086806"},
    {"TinyFraction", 1e-300, 6, "0"},
    {"Subnormal", 5e-324, 9, "0"},
    {"LargestExactWhole", 9007199254740991.0, 2, "9007199254740991"},
    {"LargeWithFraction", 4503599627370495.5, 2, "4503599627370495.5"},
    {"LargeScaledPastSixtyFourBits", 4503599627370495.5, 9, "4503599627370495.5"},
    {"BeyondExactWholes", 1e17, 2, "100000000000000000"},
    {"LargePowerOfTen", 1e22, 4, "10000000000000000000000"},
    {"MorePlacesThanTheFastPath", 0.123456789012, 11, "0.12345678901"},
    {"Infinity", std::numeric_limits<double>::infinity(), 2, "inf"},
    {"NegativeInfinity", -std::numeric_limits<double>::infinity(), 2, "-inf"},
};

class DecimalText : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalText, IsTheOldRuleByteForByte) {
    const DecimalCase& row = GetParam();
    EXPECT_EQ(fxhost::Decimal(row.value, row.places), ReferenceDecimal(row.value, row.places));
    EXPECT_EQ(fxhost::Decimal(row.value, row.places), row.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimalText, ::testing::ValuesIn(decimalCases), CaseName());

// Pictures write pixels with two places, exports tenths with four and scales with six: values
// of every such size, and the ties between them, all as the old rule writes them.
TEST(DecimalSweep, AgreesWithTheOldRuleOverManyValues) {
    std::mt19937_64 random(26);
    std::uniform_real_distribution<double> magnitude(-6.0, 7.0);
    int mismatches = 0;
    for (int n = 0; n < 200000 && mismatches < 10; ++n) {
        const int places = n % 10;
        double value = std::pow(10.0, magnitude(random)) * (n % 3 == 0 ? -1.0 : 1.0);
        // Every fourth value a tie or a neighbour of one in its last place.
        if (n % 4 == 0) {
            const double step = std::pow(10.0, -places);
            value = (std::floor(value / step) + 0.5) * step;
            if (n % 8 == 0) value = std::nextafter(value, n % 16 == 0 ? 0.0 : 1e300);
        }
        const std::string fast = fxhost::Decimal(value, places), reference = ReferenceDecimal(value, places);
        if (fast != reference) {
            ++mismatches;
            ADD_FAILURE() << "Decimal(" << value << ", " << places << ") is " << fast << ", not "
                          << reference;
        }
    }
}

}  // namespace
