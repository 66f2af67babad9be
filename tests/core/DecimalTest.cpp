#include "core/Decimal.hpp"

#include "core/Errors.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace tav::core {
namespace {

Decimal D(const char* text) { return Decimal(std::string_view(text)); }

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValueError& error) {
        return error.what();
    }
    return "no error";
}

TEST(DecimalTest, ParsesAndPrintsTheDigitsAsHeld) {
    struct Case {
        const char* text;
        const char* plain;       // format(d, 'f')
        const char* sci;         // str(d)
        const char* normalized;  // format(d.normalize(), 'f')
    };
    const Case cases[] = {
        {"1.50", "1.50", "1.50", "1.5"},
        {"-0.001", "-0.001", "-0.001", "-0.001"},
        {"1E+3", "1000", "1E+3", "1000"},
        {"+2", "2", "2", "2"},
        {".5", "0.5", "0.5", "0.5"},
        {"5.", "5", "5", "5"},
        {"  \t8900.00\n", "8900.00", "8900.00", "8900"},
        {"0.00001", "0.00001", "0.00001", "0.00001"},
        {"1e-7", "0.0000001", "1E-7", "0.0000001"},
        {"-0", "-0", "-0", "-0"},
        {"0E+3", "0", "0E+3", "0"},
        {"0.000", "0.000", "0.000", "0"},
        {"100", "100", "100", "100"},
        {"1.2300E+5", "123000", "1.2300E+5", "123000"},
        {"00012.340", "12.340", "12.340", "12.34"},
        // 38 digits are kept exactly; 40 digits round half-even to 28.
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678",
         "12345678901234567890123456789012345678", "12345678901234567890123456790000000000"},
        {"1234567890123456789012345678501234567890", "1234567890123456789012345679000000000000",
         "1.234567890123456789012345679E+39", "1234567890123456789012345679000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Decimal value = D(c.text);
        EXPECT_EQ(value.to_string(), c.plain);
        EXPECT_EQ(value.to_sci_string(), c.sci);
        EXPECT_EQ(value.normalized_string(), c.normalized);
    }
    const Decimal held = D("-123.4500");
    EXPECT_EQ(held.coefficient(), 1234500U);
    EXPECT_EQ(held.exponent(), -4);
    EXPECT_TRUE(held.is_negative());
    EXPECT_EQ(held.digits(), 7);
    EXPECT_EQ(held.scale(), 4);
    EXPECT_EQ(D("1E+3").scale(), 0);
    static_assert(Decimal(-5).sign() == -1 && Decimal(7U).coefficient() == 7U && Decimal().exponent() == 0);
    EXPECT_EQ(Decimal("2").to_string(), "2");
    EXPECT_EQ(Decimal().to_string(), "0");
    EXPECT_EQ(Decimal(-42).to_string(), "-42");
    EXPECT_EQ(Decimal(std::numeric_limits<long long>::min()).to_string(), "-9223372036854775808");
}

TEST(DecimalTest, RefusesTextThatIsNotAFiniteNumber) {
    for (const char* text : {"", "  ", "abc", "1.2.3", "1e", "1e+", "--1", "+", ".", "1 2", "NaN", "nan",
                             "Infinity", "inf", "-Inf", "sNaN", "1_000", "0x10", "e5"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::try_parse(text).has_value());
        EXPECT_EQ(message_of([&] { (void)Decimal(std::string_view(text)); }),
                  std::string("Invalid decimal value: '") + text + "'");
    }
    EXPECT_EQ(message_of([] { (void)D("1E+1000000"); }), "Decimal overflow");
    EXPECT_FALSE(Decimal::try_parse("1E+1000000").has_value());
    EXPECT_EQ(Decimal::try_parse(" 2.5 ")->to_string(), "2.5");
}

TEST(DecimalTest, ArithmeticKeepsPythonsExponents) {
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* result;  // str(result)
    };
    const Case cases[] = {
        {"1.50", '+', "1", "2.50"},
        {"1.5", '*', "2.0", "3.00"},
        {"1", '/', "4", "0.25"},
        {"1", '/', "3", "0.3333333333333333333333333333"},
        {"2", '/', "3", "0.6666666666666666666666666667"},
        {"10", '/', "2", "5"},
        {"1.00", '/', "2", "0.50"},
        {"100", '/', "1E+1", "10.0"},
        {"1E+2", '/', "1E+1", "1E+1"},
        {"0.00", '/', "5", "0.00"},
        {"7", '%', "3", "1"},
        {"-7", '%', "3", "-1"},
        {"7.5", '%', "-2", "1.5"},
        {"-4", '%', "2", "-0"},
        {"1", '-', "1", "0"},
        {"-0", '+', "-0", "-0"},
        {"-0", '+', "0", "0"},
        {"0.000", '+', "5", "5.000"},
        {"1E+100", '+', "1E-100", "1.000000000000000000000000000E+100"},
        {"9999999999999999999999999999", '+', "1", "1.000000000000000000000000000E+28"},
        {"1E+999999", '*', "1", "1E+999999"},
        {"1E-999999", '/', "1E+27", "1E-1000026"},
        {"1E-999999", '/', "1E+28", "0E-1000026"},
        {"12345678901234567890123456789012345678", '*', "1", "1.234567890123456789012345679E+37"},
        // A 78-digit product of two 39-digit coefficients still rounds to 28 digits.
        {"340282366920938463463374607431768211455", '*', "340282366920938463463374607431768211455",
         "1.157920892373161954235709850E+77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const Decimal a = D(c.a);
        const Decimal b = D(c.b);
        const Decimal r = c.op == '+' ? a + b : c.op == '-' ? a - b : c.op == '*' ? a * b : c.op == '/' ? a / b : a % b;
        EXPECT_EQ(r.to_sci_string(), c.result);
    }
    EXPECT_EQ((-D("0.00")).to_sci_string(), "0.00");
    EXPECT_EQ(D("-1.5").abs().to_sci_string(), "1.5");
    EXPECT_EQ((-D("12345678901234567890123456789012345678")).to_sci_string(),
              "-1.234567890123456789012345679E+37");
}

TEST(DecimalTest, InvalidOperationsThrowFixedMessages) {
    EXPECT_EQ(message_of([] { (void)(D("1") / D("0")); }), "Decimal division by zero");
    EXPECT_EQ(message_of([] { (void)(D("0") / D("0.0")); }), "Decimal operation is invalid");
    EXPECT_EQ(message_of([] { (void)(D("1") % D("0")); }), "Decimal operation is invalid");
    EXPECT_EQ(message_of([] { (void)(D("1E+30") % D("7")); }), "Decimal operation is invalid");
    EXPECT_EQ(message_of([] { (void)(D("9E+999999") * D("10")); }), "Decimal overflow");
    EXPECT_EQ(message_of([] { (void)D("1E+28").quantize(D("1")); }), "Decimal operation is invalid");
    EXPECT_EQ(message_of([] { (void)D("9999999999999999999999999999.5").quantize(D("1")); }),
              "Decimal operation is invalid");
    EXPECT_EQ(message_of([] { (void)D("9223372036854775808").to_int64_truncated(); }), "Decimal overflow");
    EXPECT_EQ(message_of([] { (void)Decimal::from_double(std::numeric_limits<double>::quiet_NaN()); }),
              "Invalid decimal value: 'nan'");
    EXPECT_EQ(message_of([] { (void)Decimal::from_double(-std::numeric_limits<double>::infinity()); }),
              "Invalid decimal value: '-inf'");
}

TEST(DecimalTest, QuantizeRoundsByEachMode) {
    struct Case {
        const char* value;
        const char* pattern;
        const char* half_up;
        const char* half_even;
        const char* down;
        const char* floor;
        const char* ceiling;
    };
    const Case cases[] = {
        {"1.005", "0.01", "1.01", "1.00", "1.00", "1.00", "1.01"},
        {"-1.005", "0.01", "-1.01", "-1.00", "-1.00", "-1.01", "-1.00"},
        {"2.5", "1", "3", "2", "2", "2", "3"},
        {"-2.5", "1", "-3", "-2", "-2", "-3", "-2"},
        {"1.2", "0.001", "1.200", "1.200", "1.200", "1.200", "1.200"},
        {"0.0004", "0.01", "0.00", "0.00", "0.00", "0.00", "0.01"},
        {"-0.0004", "0.01", "-0.00", "-0.00", "-0.00", "-0.01", "-0.00"},
        {"123.456", "1E+1", "1.2E+2", "1.2E+2", "1.2E+2", "1.2E+2", "1.3E+2"},
    };
    const Rounding modes[] = {Rounding::HALF_UP, Rounding::HALF_EVEN, Rounding::DOWN, Rounding::FLOOR,
                              Rounding::CEILING};
    for (const auto& c : cases) {
        const char* expected[] = {c.half_up, c.half_even, c.down, c.floor, c.ceiling};
        for (int m = 0; m < 5; ++m) {
            SCOPED_TRACE(std::string(c.value) + " mode " + std::to_string(m));
            EXPECT_EQ(D(c.value).quantize(D(c.pattern), modes[m]).to_sci_string(), expected[m]);
        }
    }
    EXPECT_EQ(D("0.1").quantize(-2, Rounding::HALF_UP).to_string(), "0.10");
}

TEST(DecimalTest, ComparesAndHashesNumerically) {
    EXPECT_EQ(D("1.50"), D("1.5"));
    EXPECT_EQ(D("-0.00"), D("0"));
    EXPECT_EQ(std::hash<Decimal>{}(D("1.50")), std::hash<Decimal>{}(D("1.5")));
    EXPECT_EQ(std::hash<Decimal>{}(D("-0.0")), std::hash<Decimal>{}(D("0E+5")));
    EXPECT_EQ(std::hash<Decimal>{}(D("1E+2")), std::hash<Decimal>{}(D("100.000")));
    const std::unordered_set<Decimal> set{D("1.5"), D("1.50"), D("2")};
    EXPECT_EQ(set.size(), 2U);

    const std::vector<const char*> ascending = {"-1E+5", "-2", "-1.99", "-0.001", "0", "1E-7", "0.5",
                                                "1.4999999999999999999999999999", "1.5", "1E+3"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(ascending[i]);
        EXPECT_LT(D(ascending[i]), D(ascending[i + 1]));
        EXPECT_GT(D(ascending[i + 1]), D(ascending[i]));
        EXPECT_NE(D(ascending[i]), D(ascending[i + 1]));
    }
    EXPECT_FALSE(D("1.50") < D("1.5"));
    EXPECT_FALSE(D("1.5") < D("1.50"));
    EXPECT_EQ(D("-3.5").sign(), -1);
    EXPECT_EQ(D("-0").sign(), 0);
    EXPECT_TRUE(D("0.00").is_zero());
}

// Digit counts decide rounding, comparison and range checks: every power of
// two and of ten, one below and one above, in all 128 bits.
TEST(DecimalTest, CountsDigitsAtEveryBitAndPowerBoundary) {
    std::vector<Decimal::Coefficient> values{0};
    Decimal::Coefficient power = 1;
    for (int k = 0; k < 128; ++k, power <<= 1) values.insert(values.end(), {power - 1, power, power + 1});
    values.push_back(~Decimal::Coefficient(0));
    power = 1;
    for (int k = 0; k <= 38; ++k, power *= 10) values.insert(values.end(), {power - 1, power, power + 1});
    for (const Decimal::Coefficient value : values) {
        std::string text;
        for (Decimal::Coefficient rest = value; rest != 0; rest /= 10) text.insert(text.begin(), char('0' + int(rest % 10)));
        if (text.empty()) text = "0";
        SCOPED_TRACE(text);
        const Decimal parsed(text);
        EXPECT_EQ(parsed.coefficient(), value);
        EXPECT_EQ(parsed.digits(), static_cast<int>(text.size()));
        EXPECT_EQ(parsed.to_string(), text);
        std::string appended = "x";
        parsed.append_to(appended);
        EXPECT_EQ(appended, "x" + text);
    }
}

TEST(DecimalTest, ConvertsToAndFromDoubles) {
    struct Case {
        double value;
        const char* sci;  // str(Decimal(repr(x)))
    };
    const Case cases[] = {
        {0.1, "0.1"}, {1e-05, "0.00001"}, {10000.0, "10000.0"}, {-0.0, "-0.0"}, {1e16, "1E+16"},
        {123456789012345.6, "123456789012345.6"}, {5e-324, "5E-324"}, {1.7976931348623157e308, "1.7976931348623157E+308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sci);
        const Decimal value = Decimal::from_double(c.value);
        EXPECT_EQ(value.to_sci_string(), c.sci);
        EXPECT_EQ(value.to_double(), c.value);
    }
    EXPECT_EQ(Decimal::from_double(10000.0).coefficient(), 100000U);
    EXPECT_EQ(Decimal::from_double(10000.0).exponent(), -1);
    EXPECT_EQ(D("1E+400").to_double(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(D("-1E-400").to_double(), -0.0);
    EXPECT_EQ(D("-123.99").to_int64_truncated(), -123);
    EXPECT_EQ(D("-9223372036854775808").to_int64_truncated(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(D("1.2E+3").to_int64_truncated(), 1200);
}

// Short coefficients with small exponents take a direct multiplication or
// division; it must give the double the correctly rounded text reading gives,
// on both sides of the limits of that path.
TEST(DecimalTest, ToDoubleMatchesTheCorrectlyRoundedReadingOfItsDigits) {
    const auto read = [](const Decimal& value) {
        const std::string text = value.to_sci_string();
        double parsed = 0.0;
        (void)std::from_chars(text.data(), text.data() + text.size(), parsed);
        return parsed;
    };
    const auto same = [](double a, double b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    const char* edges[] = {"9007199254740992",     "9007199254740993",      "-9007199254740992E-22",
                           "9007199254740993E-22", "1E+22",                 "1E+23",
                           "1E-22",                "1E-23",                 "-0",
                           "-0.00",                "0E+5",                  "123.45",
                           "0.1",                  "4503599627370497E-22", "9007199254740991E+22"};
    for (const char* text : edges) {
        SCOPED_TRACE(text);
        const Decimal value = D(text);
        EXPECT_TRUE(same(value.to_double(), read(value))) << value.to_double() << " vs " << read(value);
    }
    std::mt19937_64 random(162);
    for (int i = 0; i < 20000; ++i) {
        const int bits = static_cast<int>(random() % 54);
        const std::uint64_t coefficient = bits == 0 ? 0 : random() >> (64 - bits);
        const int exponent = static_cast<int>(random() % 51) - 25;
        std::string text = (random() % 2 ? "-" : "") + std::to_string(coefficient) + "E" + std::to_string(exponent);
        SCOPED_TRACE(text);
        const Decimal value = D(text.c_str());
        ASSERT_TRUE(same(value.to_double(), read(value))) << value.to_double() << " vs " << read(value);
    }
}

// Differential test against Python's decimal module: thousands of random
// cases generated here with a fixed seed, evaluated there, compared as text.
constexpr const char* PYTHON_EVALUATOR = R"PY(
import sys
from decimal import Decimal, getcontext, DefaultContext, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_DOWN, ROUND_FLOOR, ROUND_CEILING
getcontext().prec = 28
assert getcontext().rounding == ROUND_HALF_EVEN and getcontext().Emax == 999999
modes = [ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_DOWN, ROUND_FLOOR, ROUND_CEILING]
def show(d):
    return str(d) + ' ' + format(d, 'f') + ' ' + format(d.normalize(), 'f') + ' ' + ('%.17g' % float(d))
out = []
for line in open(sys.argv[1]):
    f = line.split()
    op = f[0]
    try:
        if op == 'parse':
            a = Decimal(f[1])
            if len(f[1].upper().split('E')[0].lstrip('+-').replace('.', '').lstrip('0')) > 38:
                a = +a
            r = show(a)
        elif op == 'double':
            r = str(Decimal(repr(float(f[1]))))
        else:
            a = Decimal(f[1]); b = Decimal(f[2])
            if op == 'add': r = show(a + b)
            elif op == 'sub': r = show(a - b)
            elif op == 'mul': r = show(a * b)
            elif op == 'div': r = show(a / b)
            elif op == 'mod': r = show(a % b)
            elif op == 'neg': r = show(-a)
            elif op == 'addsci': r = str(a + b)
            elif op == 'subsci': r = str(a - b)
            elif op == 'mulsci': r = str(a * b)
            elif op == 'divsci': r = str(a / b)
            elif op == 'quantize': r = show(a.quantize(b, rounding=modes[int(f[3])]))
            elif op == 'cmp': r = str((a > b) - (a < b)) + ' ' + str(a == b)
    except ArithmeticError:
        r = 'error'
    out.append(r)
sys.stdout.write('\n'.join(out) + '\n')
)PY";

std::string show(const Decimal& d) {
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", d.to_double());
    return d.to_sci_string() + ' ' + d.to_string() + ' ' + d.normalized_string() + ' ' + number;
}

class RandomDecimals {
public:
    std::string operand() {
        const int kind = pick(0, 19);
        if (kind == 0) return pick(0, 1) ? "0" : "-0.00";
        // Mostly money-sized values; some long (up to 38 digits) or far-off ones.
        const int digits = kind <= 2 ? pick(29, 38) : pick(1, 28);
        const int exponent = kind == 3 ? pick(-60, 60) : pick(-12, 6);
        std::string text = pick(0, 3) == 0 ? "-" : "";
        text += static_cast<char>('1' + pick(0, 8));
        const int zeros_from = pick(0, 3) == 0 ? pick(1, digits) : digits;
        for (int i = 1; i < digits; ++i) text += i >= zeros_from ? '0' : static_cast<char>('0' + pick(0, 9));
        return text + "E" + std::to_string(exponent);
    }
    //! Near half the exponent range, so products and quotients reach its ends.
    std::string extreme_operand() {
        std::string text = operand();
        const auto e = text.find('E');
        const int sign = pick(0, 1) ? 1 : -1;
        return text.substr(0, e) + "E" + std::to_string(sign * pick(499970, 500010));
    }
    std::string small_exponent() { return "1E" + std::to_string(pick(-12, 3)); }
    std::string double_text() {
        double value;
        if (pick(0, 1) == 0) {
            const std::uint64_t bits = engine_();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) value = 1.5;
        } else {
            value = static_cast<double>(pick(-1000000, 1000000)) / std::pow(10.0, pick(0, 8));
        }
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        return std::string(buffer, end);
    }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

private:
    std::mt19937_64 engine_{20240601};
};

std::string evaluate_here(const std::vector<std::string>& fields) {
    const std::string& op = fields[0];
    try {
        if (op == "parse") return show(Decimal(fields[1]));
        if (op == "double") {
            double value = 0;
            std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), value);
            return Decimal::from_double(value).to_sci_string();
        }
        const Decimal a(fields[1]);
        const Decimal b(fields[2]);
        if (op == "add") return show(a + b);
        if (op == "sub") return show(a - b);
        if (op == "mul") return show(a * b);
        if (op == "div") return show(a / b);
        if (op == "mod") return show(a % b);
        if (op == "neg") return show(-a);
        if (op == "addsci") return (a + b).to_sci_string();
        if (op == "subsci") return (a - b).to_sci_string();
        if (op == "mulsci") return (a * b).to_sci_string();
        if (op == "divsci") return (a / b).to_sci_string();
        if (op == "quantize") {
            const Rounding modes[] = {Rounding::HALF_UP, Rounding::HALF_EVEN, Rounding::DOWN, Rounding::FLOOR,
                                      Rounding::CEILING};
            return show(a.quantize(b, modes[std::stoi(fields[3])]));
        }
        if (op == "cmp") {
            const int order = a < b ? -1 : (b < a ? 1 : 0);
            return std::to_string(order) + (a == b ? " True" : " False");
        }
    } catch (const ValueError&) {
        return "error";
    }
    return "unknown op " + op;
}

TEST(DecimalTest, MatchesPythonOnRandomCases) {
    if (std::system("python3 -c 'import decimal' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not found";

    RandomDecimals random;
    std::vector<std::vector<std::string>> cases;
    const char* binary_ops[] = {"add", "sub", "mul", "div", "mod", "cmp"};
    for (int i = 0; i < 6000; ++i) {
        cases.push_back({binary_ops[i % 6], random.operand(), random.operand()});
    }
    for (int i = 0; i < 1500; ++i) {
        cases.push_back({"quantize", random.operand(), random.small_exponent(), std::to_string(random.pick(0, 4))});
        cases.push_back({"parse", random.operand()});
        cases.push_back({"double", random.double_text()});
        cases.push_back({"neg", random.operand(), "0"});
    }
    for (int i = 0; i < 200; ++i) {
        cases.push_back({"mulsci", random.extreme_operand(), random.extreme_operand()});
        cases.push_back({"divsci", random.extreme_operand(), random.extreme_operand()});
    }
    // Edge operands around the limits of the 128-bit fast paths: carries into
    // a 29th digit and past 64 and 128 bits, signed zeros, scale changes,
    // ties, and the top and bottom of the exponent range.
    const char* edges[] = {"0", "-0", "-0.00", "0E+5", "1", "-1", "0.5", "-0.5", "1.005", "2.5", "-2.5", "1.50",
                           "0.001", "9999999999999999999999999999", "-9999999999999999999999999999",
                           "0.9999999999999999999999999999", "9999999999999999999", "10000000000000000000",
                           "18446744073709551615", "18446744073709551616", "99999999999999999999999999999999999999",
                           "340282366920938463463374607431768211455", "1E-12", "1.23456789E+9",
                           "9.999999999999999999999999999E+999999", "1E+999972", "9E+999971", "1E+999973",
                           "5E-1000026", "1E-999999"};
    // Results at the ends of the exponent range are compared in scientific
    // form: their positional text runs to a million digits.
    const auto extreme = [](const std::string& text) {
        const auto e = text.find('E');
        return e != std::string::npos && std::abs(std::stoll(text.substr(e + 1))) > 1000;
    };
    for (const char* a : edges) {
        for (const char* b : edges) {
            const bool wide = extreme(a) || extreme(b);
            for (const char* op : {wide ? "addsci" : "add", wide ? "subsci" : "sub", wide ? "mulsci" : "mul", "cmp"}) {
                cases.push_back({op, a, b});
            }
        }
        if (extreme(a)) continue;
        for (int mode = 0; mode < 5; ++mode) {
            cases.push_back({"quantize", a, "1E-2", std::to_string(mode)});
            cases.push_back({"quantize", a, "1", std::to_string(mode)});
        }
        cases.push_back({"neg", a, "0"});
    }
    // Cancellations and ties that random operands rarely hit.
    for (int i = 0; i < 300; ++i) {
        const std::string a = random.operand();
        cases.push_back({"sub", a, a});
        cases.push_back({"cmp", a, a + "0"});
        cases.push_back({"div", a, "2E" + std::to_string(random.pick(-30, 30))});
    }

    const auto dir = std::filesystem::temp_directory_path();
    const auto stem = "tav_decimal_" + std::to_string(::getpid());
    const auto input = dir / (stem + ".txt");
    const auto script = dir / (stem + ".py");
    {
        std::ofstream in(input);
        for (const auto& c : cases) {
            for (std::size_t k = 0; k < c.size(); ++k) in << (k ? " " : "") << c[k];
            in << '\n';
        }
        std::ofstream(script) << PYTHON_EVALUATOR;
    }
    const std::string command = "python3 " + script.string() + " " + input.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    std::filesystem::remove(input);
    std::filesystem::remove(script);
    ASSERT_EQ(status, 0) << output;

    std::istringstream lines(output);
    std::string expected;
    int mismatches = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(std::getline(lines, expected));
        const std::string actual = evaluate_here(c);
        if (actual != expected && ++mismatches <= 20) {
            ADD_FAILURE() << c[0] << " " << c[1] << " " << (c.size() > 2 ? c[2] : "") << " "
                          << (c.size() > 3 ? c[3] : "") << "\n  python: " << expected << "\n  ours:   " << actual;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tav::core
