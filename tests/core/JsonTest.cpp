#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/Utf8Text.hpp"

namespace tav::core {
namespace {

using ::testing::HasSubstr;

constexpr double INF = std::numeric_limits<double>::infinity();

// {"b": {"y": [1, 2.5, {}], "x": []}, "a": "é😀", "c": None, "d": True}
Json sample() {
    Json inner = Json::object();
    inner["y"] = Json::array({1, 2.5, Json::object()});
    inner["x"] = Json::array();
    Json root = Json::object();
    root["b"] = inner;
    root["a"] = "\xC3\xA9\xF0\x9F\x98\x80";
    root["c"] = nullptr;
    root["d"] = true;
    return root;
}

JsonStyle with_raw_utf8(JsonStyle style) {
    style.ensure_ascii = false;
    return style;
}

JsonStyle with_indent_zero() {
    JsonStyle style;
    style.indent = 0;
    style.item_separator = ",";
    return style;
}

// Expected texts are json.dumps output of CPython 3.11 for the same value.
TEST(JsonWriter, StylesReproducePythonDumps) {
    struct Case {
        const char* name;
        JsonStyle style;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"default", JsonStyle::python_default(),
         R"({"b": {"y": [1, 2.5, {}], "x": []}, "a": "\u00e9\ud83d\ude00", "c": null, "d": true})"},
        {"indent 2", JsonStyle::indented(2),
         "{\n  \"b\": {\n    \"y\": [\n      1,\n      2.5,\n      {}\n    ],\n    \"x\": []\n  },\n"
         "  \"a\": \"\\u00e9\\ud83d\\ude00\",\n  \"c\": null,\n  \"d\": true\n}"},
        {"indent 4 sorted", JsonStyle::indented(4, true),
         "{\n    \"a\": \"\\u00e9\\ud83d\\ude00\",\n    \"b\": {\n        \"x\": [],\n        \"y\": [\n"
         "            1,\n            2.5,\n            {}\n        ]\n    },\n    \"c\": null,\n    \"d\": true\n}"},
        {"compact sorted", JsonStyle::compact_sorted(),
         R"({"a":"\u00e9\ud83d\ude00","b":{"x":[],"y":[1,2.5,{}]},"c":null,"d":true})"},
        {"indent 2 raw UTF-8", with_raw_utf8(JsonStyle::indented(2)),
         "{\n  \"b\": {\n    \"y\": [\n      1,\n      2.5,\n      {}\n    ],\n    \"x\": []\n  },\n"
         "  \"a\": \"\xC3\xA9\xF0\x9F\x98\x80\",\n  \"c\": null,\n  \"d\": true\n}"},
        {"indent 0", with_indent_zero(),
         "{\n\"b\": {\n\"y\": [\n1,\n2.5,\n{}\n],\n\"x\": []\n},\n\"a\": \"\\u00e9\\ud83d\\ude00\",\n"
         "\"c\": null,\n\"d\": true\n}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump_json(sample(), c.style), c.expected) << c.name;
    }

    JsonStyle with_newline = JsonStyle::indented(2);
    with_newline.final_newline = true;
    EXPECT_EQ(dump_json(Json::array({1}), with_newline), "[\n  1\n]\n");
    with_newline.line_end = "\r\n";
    EXPECT_EQ(dump_json(Json::array({1}), with_newline), "[\r\n  1\r\n]\r\n");
    EXPECT_EQ(dump_json(Json::object(), JsonStyle::indented(2)), "{}");

    std::string buffer = "x";
    append_json(buffer, Json::array({1, 2}), JsonStyle::compact_sorted());
    EXPECT_EQ(buffer, "x[1,2]");
}

TEST(JsonWriter, ScalarsStringsAndKeyOrder) {
    // Floats as repr(float), integers as integers, non-finite as Python writes them.
    Json numbers = Json::array({10000.0, 1e-05, 0.1 + 0.2, 1e16, 1.5e300, -0.0, 1.0, 7,
                                -9223372036854775807LL - 1, 18446744073709551615ULL,
                                std::nan(""), INF, -INF});
    EXPECT_EQ(dump_json(numbers),
              "[10000.0, 1e-05, 0.30000000000000004, 1e+16, 1.5e+300, -0.0, 1.0, 7, "
              "-9223372036854775808, 18446744073709551615, NaN, Infinity, -Infinity]");

    JsonStyle strict;
    strict.allow_nan = false;
    for (const double value : {std::nan(""), INF, -INF}) {
        try {
            (void)dump_json(Json::array({value}), strict);
            ADD_FAILURE() << "non-finite value written";
        } catch (const ValueError& error) {
            EXPECT_STREQ(error.what(), "Out of range float values are not JSON compliant");
        }
    }

    // Every escape Python uses; DEL is escaped only in the ASCII mode.
    const Json text = std::string("\"\\/\n\r\t\b\f\x01\x1f\x7f") + std::string(1, '\0') + "\xC3\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(dump_json(text), R"("\"\\/\n\r\t\b\f\u0001\u001f\u007f\u0000\u00e9\ud83d\ude00")");
    EXPECT_EQ(dump_json(text, with_raw_utf8(JsonStyle::python_default())),
              "\"\\\"\\\\/\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\\u0000\xC3\xA9\xF0\x9F\x98\x80\"");

    // Code-point order: upper case, lower case, then U+00E9, U+FFFF, U+1F600.
    Json keys = Json::object();
    for (const char* key : {"\xC3\xA9", "z", "a", "Z", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"}) {
        keys[key] = 1;
    }
    EXPECT_EQ(dump_json(keys, JsonStyle::compact_sorted()),
              R"({"Z":1,"a":1,"z":1,"\u00e9":1,"\uffff":1,"\ud83d\ude00":1})");

    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"}) {
        EXPECT_THROW((void)dump_json(Json(bad)), ValueError) << bad;
    }
    EXPECT_THROW((void)dump_json(Json::binary({1, 2})), TypeError);
}

TEST(JsonWriter, EachCharacterIsWrittenAlikeWhereverItStandsInALongText) {
    // Plain text is copied in runs, several bytes at a time; a character that needs care is
    // written the same at every offset, before and after a run of any length.
    std::vector<std::string> characters;
    for (int byte = 0; byte < 0x80; ++byte) {
        characters.emplace_back(1, static_cast<char>(byte));
    }
    characters.insert(characters.end(), {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"});
    const std::string plain = "The quick brown fox jumps over";
    const auto inner = [](const std::string& quoted) { return quoted.substr(1, quoted.size() - 2); };
    for (const JsonStyle& style : {JsonStyle::python_default(), with_raw_utf8(JsonStyle::python_default())}) {
        for (const std::string& character : characters) {
            const std::string alone = inner(dump_json(Json(character), style));
            for (std::size_t at = 0; at <= 17; ++at) {
                const std::string before = plain.substr(0, at);
                const std::string after = plain.substr(at);
                EXPECT_EQ(dump_json(Json(before + character + after), style), "\"" + before + alone + after + "\"")
                    << "byte " << static_cast<int>(static_cast<unsigned char>(character[0])) << " at " << at;
            }
        }
    }
    for (std::size_t at = 0; at <= 17; ++at) {
        EXPECT_THROW((void)dump_json(Json(plain.substr(0, at) + "\xFF" + plain.substr(at))), ValueError) << at;
    }
    // Short texts, shorter than one run.
    EXPECT_EQ(dump_json(Json(std::string("\x7f"))), R"("\u007f")");
    EXPECT_EQ(dump_json(Json(std::string("ab\"c"))), R"("ab\"c")");
    EXPECT_EQ(dump_json(Json(std::string("abcdef\\"))), R"("abcdef\\")");
    EXPECT_EQ(dump_json(Json(std::string("a\x1f"))), R"("a\u001f")");
    EXPECT_EQ(dump_json(Json(std::string("~ \xC3\xA9"))), R"("~ \u00e9")");
    EXPECT_EQ(dump_json(Json(std::string("~ \x7f")), with_raw_utf8(JsonStyle::python_default())), "\"~ \x7f\"");
}

TEST(JsonReader, ReadsWhatPythonReads) {
    const Json values = parse_json(" [NaN, Infinity, -Infinity, 1, 2.0, \"NaN\", {\"x\": -Infinity}, -0]\n");
    ASSERT_EQ(values.size(), 8U);
    EXPECT_TRUE(std::isnan(values[0].get<double>()));
    EXPECT_EQ(values[1].get<double>(), INF);
    EXPECT_EQ(values[2].get<double>(), -INF);
    EXPECT_TRUE(values[3].is_number_integer());
    EXPECT_TRUE(values[4].is_number_float());
    EXPECT_EQ(values[5], "NaN");
    EXPECT_EQ(values[6]["x"].get<double>(), -INF);
    EXPECT_TRUE(values[7].is_number_integer());

    // Round trip of non-finite values and of the key order.
    const std::string text = R"({"z": NaN, "a": [Infinity, 0.1], "m": "\u00e9"})";
    EXPECT_EQ(dump_json(parse_json(text)), text);

    // A repeated key keeps the first position and the last value, as Python does.
    EXPECT_EQ(dump_json(parse_json(R"({"a": 1, "b": 2, "a": 3})")), R"({"a": 3, "b": 2})");

    JsonReadOptions no_nan;
    no_nan.allow_nan = false;
    EXPECT_THROW((void)parse_json("[NaN]", no_nan), ValueError);
}

TEST(JsonReader, RefusesMalformedTextAndDuplicateKeys) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\": x}", "[1NaN]", "[-NaN]", "[NaN1]", "{NaN: 1}", "[nan]",
                            "[1] [2]", "\xEF\xBB\xBF{}", "\"\\ud800\"", "[1e400]"}) {
        EXPECT_THROW((void)parse_json(bad), ValueError) << bad;
    }
    try {
        (void)parse_json("{\n  \"a\": x\n}");
        ADD_FAILURE() << "malformed text accepted";
    } catch (const ValueError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Invalid JSON: "));
        EXPECT_THAT(error.what(), HasSubstr("line 2, column 8"));
    }
    // The rewritten literals keep columns exact.
    try {
        (void)parse_json("[Infinity, x]");
        ADD_FAILURE() << "malformed text accepted";
    } catch (const ValueError& error) {
        EXPECT_THAT(error.what(), HasSubstr("line 1, column 12"));
    }

    // The reader's message quotes the broken token: a long one is cut, at a character's start.
    try {
        std::string long_token = "[\"";
        for (int i = 0; i < 50'000; ++i) long_token += "\xC3\xA9";
        (void)parse_json(long_token + "\x01\"]");
        ADD_FAILURE() << "malformed text accepted";
    } catch (const ValueError& error) {
        const std::string_view message = error.what();
        EXPECT_THAT(std::string(message), ::testing::StartsWith("Invalid JSON: parse error at line 1, column 100003"));
        EXPECT_LT(message.size(), 600U);
        EXPECT_TRUE(message.ends_with("..."));
        EXPECT_TRUE(is_valid_utf8(message));
    }

    // Nesting is capped at 1000 levels in both directions instead of overflowing the stack.
    const std::string deepest = std::string(1000, '[') + std::string(1000, ']');
    const Json parsed = parse_json(deepest);
    EXPECT_EQ(dump_json(parsed, JsonStyle::compact_sorted()), deepest);
    try {
        (void)parse_json("[" + deepest + "]");
        ADD_FAILURE() << "too deep a text accepted";
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "Invalid JSON: nesting deeper than 1000 levels at line 1, column 1001");
    }
    EXPECT_THROW((void)dump_json(Json::array({parsed})), ValueError);

    JsonReadOptions strict;
    strict.refuse_duplicate_keys = true;
    EXPECT_NO_THROW((void)parse_json(R"({"a": {"a": 1, "b": [{"a": 2}]}, "b": NaN})", strict));
    try {
        (void)parse_json(R"({"a": 1, "n": {"k": 1, "j": 2, "k": 3}})", strict);
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const DuplicateJsonKeyError& error) {
        EXPECT_STREQ(error.what(), "Duplicate JSON key: 'k'");
        EXPECT_EQ(error.key(), "k");
    }
}

class JsonFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tav_json_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const std::string& name, const std::string& content) const {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(JsonFile, ReadsFilesAndNamesTheProblem) {
    EXPECT_EQ(read_json_file(write("ok.json", "{\"v\": [1, NaN]}\n"))["v"][0], 1);

    const auto missing = dir_ / "missing.json";
    try {
        (void)read_json_file(missing);
        ADD_FAILURE() << "missing file read";
    } catch (const FileNotFoundError& error) {
        EXPECT_EQ(error.what(), "No such file: '" + missing.string() + "'");
    }

    const auto broken = write("broken.json", "{\"v\": }");
    try {
        (void)read_json_file(broken);
        ADD_FAILURE() << "malformed file read";
    } catch (const ValueError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Invalid JSON in '" + broken.string() + "': "));
        EXPECT_THAT(error.what(), HasSubstr("line 1, column 7"));
    }

    JsonReadOptions strict;
    strict.refuse_duplicate_keys = true;
    EXPECT_THROW((void)read_json_file(write("dup.json", R"({"a": 1, "a": 2})"), strict), DuplicateJsonKeyError);
    EXPECT_THROW((void)read_json_file(dir_), OsError);
}

TEST(JsonAccess, RequiredAndOptionalMembers) {
    const Json object = parse_json(R"({"s": "x", "i": 5, "u": 18446744073709551615, "f": 2.5, "b": false, "n": null})");
    EXPECT_EQ(require_key(object, "s"), "x");
    try {
        (void)require_key(object, "missing");
        ADD_FAILURE() << "missing key found";
    } catch (const KeyError& error) {
        EXPECT_STREQ(error.what(), "'missing'");
    }
    EXPECT_THROW((void)require_key(Json::array(), "s"), TypeError);
    EXPECT_EQ(find_key(object, "missing"), nullptr);
    EXPECT_EQ(find_key(Json(3), "s"), nullptr);
    ASSERT_NE(find_key(object, "n"), nullptr);

    EXPECT_EQ(optional_string(object, "s"), "x");
    EXPECT_EQ(optional_int(object, "i"), 5);
    EXPECT_EQ(optional_double(object, "i"), 5.0);
    EXPECT_EQ(optional_double(object, "f"), 2.5);
    EXPECT_EQ(optional_bool(object, "b"), false);
    for (const char* absent : {"n", "missing"}) {
        EXPECT_FALSE(optional_string(object, absent).has_value());
        EXPECT_FALSE(optional_int(object, absent).has_value());
        EXPECT_FALSE(optional_double(object, absent).has_value());
        EXPECT_FALSE(optional_bool(object, absent).has_value());
    }
    try {
        (void)optional_string(object, "i");
        ADD_FAILURE() << "number taken as string";
    } catch (const TypeError& error) {
        EXPECT_STREQ(error.what(), "JSON key 'i' must be a string, not number");
    }
    EXPECT_THROW((void)optional_int(object, "f"), TypeError);
    EXPECT_THROW((void)optional_int(object, "u"), ValueError);
    EXPECT_THROW((void)optional_double(object, "s"), TypeError);
    EXPECT_THROW((void)optional_bool(object, "i"), TypeError);
}

}  // namespace
}  // namespace tav::core
