#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/NumberText.hpp"
#include "storage/candle_number_text.hpp"

namespace tav::storage {
namespace {

//! Same refusal, or the same bits (NaN payloads and the sign of zero included).
void expect_same_as_parse_double(const std::string& text) {
    const std::optional<double> expected = core::parse_double(text);
    const std::optional<double> actual = parse_candle_number(text);
    ASSERT_EQ(expected.has_value(), actual.has_value()) << '"' << text << '"';
    if (expected) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*expected), std::bit_cast<std::uint64_t>(*actual))
            << '"' << text << "\" " << *expected << " vs " << *actual;
    }
}

TEST(CandleNumberTextTest, TrickyTextsReadExactlyAsParseDouble) {
    const std::vector<std::string> texts{
        // plain decimals (the fast path) and their edges
        "0", "-0", "+0", "0.0", "-0.0", "00012", "1.10523", "-1.10523", "+1.10523", "1.", ".5", "-.5", "+.5", "1.0000",
        "0.1", "0.3", "2.675", "123456789012345678", "1234567890123456789", "12345678901234567890", "9007199254740992",
        "9007199254740993", "9007199254740991.5", "0.0000000000000000000001", "0.00000000000000000000001",
        "1.2345678901234567890123", "0000000000000000000001", "4.35", "1e", "17", "-42",
        // refused
        "", " ", ".", "-", "+", "+-1", "--1", "1.2.3", "1..2", "..5", "1,5", "1.5x", "x1.5", "0x1A", "0x1p3", "1e+",
        "e5", "1e5e5", "1_", "_1", "1__0", "1._5", "1_.5", "nan(1)", "nanx", "infinit", "+-inf", "1 2", "\x01" "1",
        // blanks around the number
        " 1.5", "1.5 ", "\t-2.25\n", " \v1\f", "\r\n7\r\n",
        // exponents
        "1e5", "1E5", "1.5e-3", "-1.5E+3", "1e308", "1e309", "-1e309", "1e-400", "-1e-400", "2.2250738585072014e-308",
        "4.9e-324", "1e-0", ".5e1", "5.e1",
        // '_' between digits
        "1_000", "1_000.5", "1.000_5", "1e1_0",
        // nan and inf forms
        "nan", "NaN", "-nan", "+NAN", "inf", "-inf", "+Inf", "infinity", "-Infinity", "INFINITY", " inf ",
        // many digits
        "3.14159265358979323846264338327950288", "0.30000000000000001665334536938",
        "179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
    };
    for (const auto& text : texts) {
        expect_same_as_parse_double(text);
    }
}

TEST(CandleNumberTextTest, RandomValuesReadExactlyAsParseDouble) {
    std::mt19937_64 random(20240101);
    std::uniform_int_distribution<int> decimals(0, 24);
    std::uniform_int_distribution<int> width(1, 21);
    std::uniform_int_distribution<int> digit(0, 9);
    char buffer[64];
    for (int i = 0; i < 200'000; ++i) {
        std::string text;
        switch (i % 4) {
            case 0: {  // prices as exports print them
                const double price = std::uniform_real_distribution<double>(-1e5, 1e5)(random);
                std::snprintf(buffer, sizeof buffer, "%.*f", decimals(random) % 9, price);
                text = buffer;
                break;
            }
            case 1: {  // any double, shortest and fixed forms
                const double value = std::bit_cast<double>(random());
                std::snprintf(buffer, sizeof buffer, "%.17g", value);
                text = buffer;
                break;
            }
            default: {  // random digit strings with a point anywhere, around the fast path's limits
                const int n = width(random);
                const int point = std::uniform_int_distribution<int>(-1, n)(random);
                if (random() % 2 == 0) {
                    text.push_back(random() % 2 == 0 ? '-' : '+');
                }
                for (int k = 0; k < n; ++k) {
                    if (k == point) {
                        text.push_back('.');
                    }
                    text.push_back(static_cast<char>('0' + digit(random)));
                }
                if (point == n) {
                    text.push_back('.');
                }
                break;
            }
        }
        expect_same_as_parse_double(text);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace tav::storage
