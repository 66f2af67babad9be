#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"

namespace tav::core {
namespace {

constexpr double NUMBER_TEXT_TEST_INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// Expected texts below were taken from CPython 3.11 (repr, "%.*f", "%.*g", f"{v:,.{d}f}").

TEST(NumberText, ShortestReprMatchesPythonRepr) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {10000.0, "10000.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-2.5, "-2.5"},
        {1234.5678, "1234.5678"},
        // fixed notation ends at decimal exponents -4 and 15
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {1e-05, "1e-05"},
        {1e15, "1000000000000000.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e16, "1e+16"},
        {1e22, "1e+22"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1.5e300, "1.5e+300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {1.5e-323, "1.5e-323"},
        {NAN_VALUE, "nan"},
        {-NAN_VALUE, "nan"},
        {NUMBER_TEXT_TEST_INF, "inf"},
        {-NUMBER_TEXT_TEST_INF, "-inf"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(shortest_repr(value), expected) << expected;
    }
}

TEST(NumberText, FixedGeneralAndGroupedMatchPrintfRounding) {
    struct Case {
        double value;
        int digits;
        std::string fixed;
    };
    // Ties are decided on the exact binary value, then half to even.
    const std::vector<Case> fixed_cases = {
        {2.675, 2, "2.67"},  // binary value is 2.67499999...
        {0.125, 2, "0.12"},
        {0.5, 0, "0"},
        {2.5, 0, "2"},
        {1.5, 0, "2"},
        {-1.005, 2, "-1.00"},
        {-0.0, 2, "-0.00"},
        {-0.001, 2, "-0.00"},
        {1234.5, 3, "1234.500"},
        {1e20, 1, "100000000000000000000.0"},
        {0.1, 20, "0.10000000000000000555"},
        {NAN_VALUE, 2, "nan"},
        {-NUMBER_TEXT_TEST_INF, 2, "-inf"},
    };
    for (const auto& c : fixed_cases) {
        EXPECT_EQ(format_fixed(c.value, c.digits), c.fixed) << c.fixed;
    }

    const std::vector<Case> general_cases = {
        {1e-05, 6, "1e-05"},
        {123456789.0, 6, "1.23457e+08"},
        {0.0001, 6, "0.0001"},
        {100.0, 6, "100"},
        {-0.0, 6, "-0"},
        {1.0, 0, "1"},
        {0.000012345, 3, "1.23e-05"},
        {1e16, 17, "10000000000000000"},
        {2.5, 1, "2"},
        {0.1, 17, "0.10000000000000001"},
        {NUMBER_TEXT_TEST_INF, 6, "inf"},
    };
    for (const auto& c : general_cases) {
        EXPECT_EQ(format_general(c.value, c.digits), c.fixed) << c.fixed;
    }
    EXPECT_EQ(format_general(1234567.0), "1.23457e+06");

    const std::vector<Case> grouped_cases = {
        {-1234567.891, 2, "-1,234,567.89"},
        {999.999, 2, "1,000.00"},
        {1e20, 0, "100,000,000,000,000,000,000"},
        {123.0, 1, "123.0"},
        {1000.0, 0, "1,000"},
        {-0.0, 2, "-0.00"},
        {NUMBER_TEXT_TEST_INF, 2, "inf"},
    };
    for (const auto& c : grouped_cases) {
        EXPECT_EQ(format_grouped(c.value, c.digits), c.fixed) << c.fixed;
    }
    EXPECT_EQ(group_thousands("+1234567", ' '), "+1 234 567");
    EXPECT_EQ(group_thousands("nan"), "nan");

    EXPECT_THROW((void)format_fixed(1.0, -1), ValueError);
    EXPECT_THROW((void)format_general(1.0, -1), ValueError);
}

TEST(NumberText, ParseDoubleAcceptsWhatFloatAccepts) {
    const std::vector<std::pair<std::string, double>> accepted = {
        {"1", 1.0},
        {"  12  ", 12.0},
        {"\t-3.5\n", -3.5},
        {"+.5e-3", 0.0005},
        {"1.", 1.0},
        {".5", 0.5},
        {"1e5", 100000.0},
        {"1E+5", 100000.0},
        {"1_000.000_5", 1000.0005},
        {"1e1_0", 1e10},
        {"0.1", 0.1},
        {"4e-320", 4e-320},
        {"1e400", NUMBER_TEXT_TEST_INF},
        {"-1e400", -NUMBER_TEXT_TEST_INF},
        {"1e99999999999999999999", NUMBER_TEXT_TEST_INF},
        {"0.0000000001e-400", 0.0},
        {"-1e-400", -0.0},
        {"inf", NUMBER_TEXT_TEST_INF},
        {"-Infinity", -NUMBER_TEXT_TEST_INF},
        {"+iNf", NUMBER_TEXT_TEST_INF},
    };
    for (const auto& [text, expected] : accepted) {
        const std::optional<double> parsed = parse_double(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
        EXPECT_EQ(std::signbit(*parsed), std::signbit(expected)) << text;
    }
    for (const char* text : {"nan", "-NaN", " NAN "}) {
        ASSERT_TRUE(parse_double(text).has_value()) << text;
        EXPECT_TRUE(std::isnan(*parse_double(text))) << text;
    }
    const std::vector<std::string> refused = {
        "", "   ", "+", "-", ".", "1e", "1e+", "e5", "1.5x", "1 2", "0x10", "nan(1)", "infinit",
        "1_e5", "1__0", "_1", "1_", "1._5", "1_.5", "1e_5", "--1", "1,5", "1.2.3", "infx",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(parse_double(text).has_value()) << "'" << text << "'";
    }
}

// Commas group thousands only in a well-formed grouping, in threes or the
// Indian way; a lone comma anywhere else is the decimal point, so it never
// multiplies an amount.
TEST(NumberText, TypedAmountsReadACommaOneWayEverywhere) {
    struct Case {
        const char* typed;
        const char* plain;
        bool complete;
        bool grouped;
    };
    const Case cases[] = {
        {"10,000", "10000", true, true},       {"1,234.50", "1234.50", true, true},
        {"-2,500", "-2500", true, true},       {"1,000,000", "1000000", true, true},
        {"2,5", "2.5", true, false},           {"0,250", "0.250", true, false},
        {"1,0842", "1.0842", true, false},     {"1000,500", "1000.500", true, false},
        {"2500,50", "2500.50", true, false},   {" 1.25 ", "1.25", true, false},
        {"1,", "1.", true, false},             {",5", ".5", true, false},
        {"", "", true, false},                 {"-", "-", true, false},
        {"1,000,", "1000", false, true},       {"1,234,5", "12345", false, true},
        {"1,00,000", "100000", true, true},    {"12,34,567.50", "1234567.50", true, true},
        {"1,00,00", "10000", false, true},
    };
    for (const Case& c : cases) {
        const std::optional<TypedAmount> read = read_typed_amount(c.typed);
        ASSERT_TRUE(read.has_value()) << "'" << c.typed << "'";
        EXPECT_EQ(read->plain, c.plain) << c.typed;
        EXPECT_EQ(read->complete, c.complete) << c.typed;
        EXPECT_EQ(read->grouped, c.grouped) << c.typed;
    }
    for (const char* refused : {"1.2.3", "1.2,5", "1,2.5", "1,23.5", "1,2,5", "0,500,000", "1,2345,678",
                                "123,45,678", "1,000,00,000", "1e5", "12a", "1 000"}) {
        EXPECT_FALSE(read_typed_amount(refused).has_value()) << "'" << refused << "'";
    }
}

}  // namespace
}  // namespace tav::core
