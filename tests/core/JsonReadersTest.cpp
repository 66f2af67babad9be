// The direct reader against the library reader, and the piecewise writer
// against dump_json: same values (number kinds, float bits and key order
// included), same errors, same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/JsonFragments.hpp"
#include "core/JsonMemberIndex.hpp"
#include "core/JsonReaders.hpp"

namespace tav::core {
namespace {

// The value with every kind spelled out: nlohmann's == takes 1, 1u and 1.0
// for one another, and NaN for nothing.
void describe(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::null: out += "n"; break;
        case Json::value_t::boolean: out += value.get<bool>() ? "T" : "F"; break;
        case Json::value_t::number_unsigned: out += fmt::format("u{}", value.get<std::uint64_t>()); break;
        case Json::value_t::number_integer: out += fmt::format("i{}", value.get<std::int64_t>()); break;
        case Json::value_t::number_float:
            out += fmt::format("f{:016x}", std::bit_cast<std::uint64_t>(value.get<double>()));
            break;
        case Json::value_t::string: out += "s" + dump_json(value); break;
        case Json::value_t::array:
            out += "[";
            for (const Json& element : value) {
                describe(element, out);
                out += ",";
            }
            out += "]";
            break;
        case Json::value_t::object:
            out += "{";
            for (auto it = value.begin(); it != value.end(); ++it) {
                out += dump_json(Json(it.key())) + ":";
                describe(it.value(), out);
                out += ",";
            }
            out += "}";
            break;
        default: out += "?"; break;
    }
}

// What a read comes to: the described value, or the error's type and text.
std::string outcome(const std::function<Json()>& read) {
    try {
        std::string out = "value ";
        describe(read(), out);
        return out;
    } catch (const DuplicateJsonKeyError& error) {
        return std::string("duplicate ") + error.what();
    } catch (const ValueError& error) {
        return std::string("error ") + error.what();
    }
}

std::string library_outcome(std::string_view text, const JsonReadOptions& options = {}) {
    return outcome([&] { return parse_json_with_library_reader(text, options); });
}

std::string parse_outcome(std::string_view text, const JsonReadOptions& options = {}) {
    return outcome([&] { return parse_json(text, options); });
}

std::string direct_outcome(std::string_view text, const JsonReadOptions& options = {}) {
    const std::optional<Json> value = parse_json_direct(text, options);
    if (!value) return "declined";
    std::string out = "value ";
    describe(*value, out);
    return out;
}

JsonReadOptions refusing_duplicates() {
    JsonReadOptions options;
    options.refuse_duplicate_keys = true;
    return options;
}

JsonReadOptions without_nan() {
    JsonReadOptions options;
    options.allow_nan = false;
    return options;
}

std::string many_keys(int count, bool repeat_first) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        text += fmt::format("\"key{}\": {}, ", i, i);
    }
    if (repeat_first) text += "\"key0\": \"again\", \"key4000\": [], ";
    text += "\"last\": {\"a\": 1}}";
    return text;
}

TEST(JsonDirectReader, TakesValidTextAsTheLibraryReadsIt) {
    const std::vector<std::string> texts = {
        "{}", "[]", " \t\r\n[ ] ", "0", "-0", "7", "-7", "0.0", "-0.0", "1e5", "1E+5", "2.5e-3", "-1.5E-300",
        "18446744073709551615", "-9223372036854775808", "9223372036854775808", "5e-324", "2.2250738585072014e-308",
        // Integers beyond 64 bits, which the library reads as floats.
        "18446744073709551616", "-9223372036854775809", "[123456789012345678901234567890]",
        "1.7976931348623157e308", "0.1", "123456789.123456789", "true", "false", "null", "\"\"",
        R"("plain \" \\ \/ \b \f \n \r \t")", R"("\u0000\u001f\u00e9\u20AC\ud83d\ude00\uFFFF")",
        "\"Z\xC3\xBCrich \xE2\x86\x92 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 \x7F\"",
        R"([NaN, Infinity, -Infinity, {"x": NaN}, [-Infinity]])", "NaN", "-Infinity",
        R"({"a": 1, "b": 2, "a": 3})", R"({"a": {"x": 1}, "a": [2], "b": null, "a": "last"})",
        R"({"z": {"y": {"x": [1, {"w": []}]}}, "": 0})", "[1,2,[3,[4,[5]]],{\"k\":{}}]",
        std::string(1000, '[') + std::string(1000, ']'), many_keys(5000, false), many_keys(5000, true),
        many_keys(17, true),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_NE(direct_outcome(text), "declined");
        EXPECT_EQ(direct_outcome(text), library_outcome(text));
        EXPECT_EQ(parse_outcome(text), library_outcome(text));
    }
    // Refused duplicates are the library's to report; distinct keys are taken.
    EXPECT_NE(direct_outcome(many_keys(5000, false), refusing_duplicates()), "declined");
    EXPECT_EQ(direct_outcome(many_keys(5000, true), refusing_duplicates()), "declined");
    EXPECT_EQ(parse_outcome(many_keys(5000, true), refusing_duplicates()), "duplicate Duplicate JSON key: 'key0'");
}

// Short floats are computed in one correctly rounded operation, the rest by
// from_chars: both sides of that line, bit for bit as the library reads them.
TEST(JsonDirectReader, ReadsFloatsAsTheLibraryDoesOnBothSidesOfTheShortRoad) {
    std::vector<std::string> texts = {
        "9007199254740992.0", "9007199254740993.0", "9007199254740992e1", "1e22", "1e23", "1.5e-22", "1.5e-23",
        "4.5e21",  "123456789012345678e-5", "1234567890123456789.0", "12345678901234567890.0", "0.0000000000000000000001",
        "0.00000000000000000000001", "-0.0", "0.1", "0.3", "2.675", "1.7976931348623157e308", "5e-324", "1e-22",
        "100000000000000000000000e-2", "0.00000000000000000000000000000000000001e40", "1E+0", "-7.25E-3",
    };
    std::mt19937_64 random(31);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 19);
        std::string mantissa = std::to_string(1 + random() % 9);
        for (int d = 1; d < digits; ++d) mantissa += static_cast<char>('0' + random() % 10);
        const auto whole = static_cast<std::size_t>(1 + random() % static_cast<unsigned>(digits));
        std::string text = mantissa.substr(0, whole);
        if (whole < mantissa.size()) text += "." + mantissa.substr(whole);
        if (random() % 2 == 0) text += fmt::format("e{}", static_cast<int>(random() % 61) - 30);
        if (random() % 3 == 0) text = "-" + text;
        texts.push_back(text.find_first_of(".e") == std::string::npos ? text + ".0" : text);
    }
    for (const std::string& text : texts) {
        ASSERT_EQ(direct_outcome("[" + text + "]"), library_outcome("[" + text + "]")) << text;
    }
}

TEST(JsonDirectReader, LeavesEveryOtherTextToTheLibraryReader) {
    const std::vector<std::string> texts = {
        "", " ", "{", "[1,]", "[,1]", "{\"a\" 1}", "{\"a\": 1,}", "{\"a\": x}", "{a: 1}", "{'a': 1}", "[1NaN]",
        "[-NaN]", "[NaN1]", "{NaN: 1}", "[nan]", "[NaN\"x\"]", "[Infinityx]", "[-Inf]", "[1] [2]", "[1] x",
        "\xEF\xBB\xBF{}", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\x41\"", "\"\\u12G4\"",
        "\"a\nb\"", "\"a\x01\"", "\"\xFF\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"",
        "[1e400]", "[-1e400]", "[1e-400]", "[1" + std::string(400, '0') + "]", "[01]", "[-]", "[1.]", "[.5]", "[+1]", "[1e]", "[1e+]", "[tru]", "[nul]",
        "[\"unterminated", "\"a\" \x00", std::string(1001, '[') + std::string(1001, ']'),
        "{\"a\": [1, 2}", "[{\"a\": 1]}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(parse_outcome(text), library_outcome(text));
        EXPECT_EQ(parse_outcome(text, refusing_duplicates()), library_outcome(text, refusing_duplicates()));
    }
    for (const std::string text : {"[NaN]", "Infinity", "{\"x\": -Infinity}"}) {
        EXPECT_EQ(direct_outcome(text, without_nan()), "declined") << text;
        EXPECT_EQ(parse_outcome(text, without_nan()), library_outcome(text, without_nan())) << text;
    }
}

// Both readers stop at the first member beyond the bound; a repeated key is
// no new member for the direct reader.
TEST(JsonReaders, AnObjectWiderThanTheBoundIsRefusedAtItsFirstMemberTooMany) {
    JsonReadOptions bounded;
    bounded.max_object_members = 3;
    const std::string refused = "JSON object holds more than 3 members";
    EXPECT_EQ(parse_outcome(R"({"a": {"x": 1, "y": 2, "z": 3}, "b": [{"p": 1, "q": 2, "r": 3}], "c": 3})", bounded)
                  .substr(0, 6),
              "value ");
    EXPECT_EQ(parse_outcome(R"({"a": 1, "b": 2, "a": 3, "c": 4})", bounded).substr(0, 6), "value ");
    for (const std::string text : {R"({"a": 1, "b": 2, "c": 3, "d": 4})", R"([{"a": {"w": 1, "x": 2, "y": 3, "z": 4}}])"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_outcome(text, bounded), "error " + refused);
        EXPECT_EQ(library_outcome(text, bounded), "error " + refused);
        // Not JSON after all: the library reader finds the fault before it builds anything.
        EXPECT_EQ(library_outcome(text + " x", bounded), library_outcome(text + " x"));
    }
}

TEST(JsonDirectReader, ReportsTheNestingDepth) {
    const std::pair<std::string, int> cases[] = {
        {"5", 0}, {"[]", 1}, {"{\"a\": [1, {\"b\": []}], \"c\": {}}", 4}, {"[[], [[[]]], []]", 4},
        {"{\"s\": \"[[[[\"}", 1}, {std::string(300, '[') + std::string(300, ']'), 300},
    };
    for (const auto& [text, depth] : cases) {
        JsonTextShape shape;
        ASSERT_TRUE(parse_json_direct(text, {}, &shape).has_value()) << text;
        EXPECT_EQ(shape.nesting_depth, depth) << text;
    }
}

// The bytes a progress report hands over are overwritten at once, as a caller
// that lets go of them would lose them: the value read is still the text's.
TEST(JsonDirectReader, NeverLooksBackAtTheBytesItReportsFinished) {
    std::string records;
    for (int i = 0; i < 400; ++i) {
        records += fmt::format(R"({{"id": "r{}", "price": {}.25, "note": "a \"q\" \u00e9 {}", "n": [{}, {{}}]}}, )",
                               i, i, std::string(static_cast<std::size_t>(i % 40), 'x'), i);
    }
    const std::vector<std::string> texts = {
        "[" + records + "7]",
        "{\"head\": 1, \"rows\": [" + records + "[]], \"tail\": [" + records + "0]}",
        "[[" + records + "1], [" + records + "2]]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        std::string held = text;
        std::vector<std::size_t> reports;
        JsonReadProgress progress;
        progress.every_bytes = 1000;
        progress.finished = [&](std::size_t finished) {
            const std::size_t from = reports.empty() ? 0 : reports.back();
            ASSERT_LE(from, finished);
            ASSERT_LE(finished, held.size());
            std::fill(held.begin() + static_cast<std::ptrdiff_t>(from),
                      held.begin() + static_cast<std::ptrdiff_t>(finished), '\x01');
            reports.push_back(finished);
        };
        const std::optional<Json> value = parse_json_direct(held, {}, nullptr, &progress);
        ASSERT_TRUE(value.has_value());
        std::string read;
        describe(*value, read);
        EXPECT_EQ("value " + read, library_outcome(text));
        EXPECT_GE(reports.size(), text.size() / 1000 - 2);
        for (std::size_t k = 1; k < reports.size(); ++k) {
            EXPECT_GE(reports[k] - reports[k - 1], 1000u);
        }
    }
}

// Random documents in random layouts, then random damage to their text: the
// two readers agree on every text.
class RandomDocuments {
public:
    explicit RandomDocuments(unsigned seed) : random_(seed) {}

    Json value(int depth) {
        switch (pick(depth > 4 ? 6 : 8)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            case 2: return static_cast<std::int64_t>(random_()) - static_cast<std::int64_t>(random_());
            case 3: return static_cast<std::uint64_t>(random_()) * random_();
            case 4: return number();
            case 5: return text();
            case 6: {
                Json array = Json::array();
                for (int i = pick(6); i > 0; --i) array.push_back(value(depth + 1));
                return array;
            }
            default: {
                Json object = Json::object();
                for (int i = pick(6); i > 0; --i) object[text()] = value(depth + 1);
                return object;
            }
        }
    }

    std::string layout(const Json& value) {
        JsonStyle style = pick(2) == 0 ? JsonStyle::python_default() : JsonStyle::indented(pick(4));
        style.ensure_ascii = pick(2) == 0;
        return dump_json(value, style);
    }

    std::string damage(std::string text) {
        static constexpr std::string_view BYTES = "{}[],:\"\\ -+.0123456789eEtfnulNaIy\x01\x80\xC3\xA9\xED\xF0";
        for (int edits = 1 + pick(3); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = random_() % text.size();
            const char byte = BYTES[random_() % BYTES.size()];
            switch (pick(3)) {
                case 0: text.erase(at, 1); break;
                case 1: text.insert(at, 1, byte); break;
                default: text[at] = byte; break;
            }
        }
        return text;
    }

private:
    int pick(int count) { return static_cast<int>(random_() % static_cast<unsigned>(count)); }

    double number() {
        switch (pick(5)) {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return pick(2) == 0 ? std::numeric_limits<double>::infinity() : -0.0;
            case 2: return static_cast<double>(random_()) / 7.0;
            case 3: {
                const double bits = std::bit_cast<double>((static_cast<std::uint64_t>(random_()) << 32) | random_());
                return std::isfinite(bits) ? bits : 0.5;
            }
            default: return static_cast<double>(random_() % 100000) / 1000.0;
        }
    }

    std::string text() {
        static const std::vector<std::string> PIECES = {"a", "key", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x7F",
                                                        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "NaN", "0"};
        std::string out;
        for (int i = pick(5); i > 0; --i) out += PIECES[random_() % PIECES.size()];
        return out;
    }

    std::mt19937 random_;
};

TEST(JsonDirectReader, AgreesWithTheLibraryReaderOnRandomAndDamagedText) {
    RandomDocuments documents(20241217);
    int taken = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string text = documents.layout(documents.value(0));
        const std::string library = library_outcome(text);
        ASSERT_EQ(parse_outcome(text), library) << text;
        ASSERT_EQ(direct_outcome(text), library) << text;
        ++taken;
        for (int variant = 0; variant < 4; ++variant) {
            const std::string damaged = documents.damage(text);
            const std::string damaged_library = library_outcome(damaged);
            ASSERT_EQ(parse_outcome(damaged), damaged_library) << damaged;
            const std::string direct = direct_outcome(damaged);
            if (direct != "declined") {
                ASSERT_EQ(direct, damaged_library) << damaged;
            }
            ASSERT_EQ(parse_outcome(damaged, refusing_duplicates()), library_outcome(damaged, refusing_duplicates()))
                << damaged;
        }
    }
    EXPECT_EQ(taken, 1500);
}

// Strings are scanned in blocks of 16 bytes: each thing that ends a run of
// plain bytes (the closing quote, an escape, a control byte, valid and invalid
// UTF-8, the end of the text) at every offset across three blocks.
TEST(JsonDirectReader, FindsEveryStopInAStringWhereverItFalls) {
    const std::vector<std::string> stops = {"\"",           "\\n\"",        "\\u00e9\\\"x\"", "\xc3\xa9\"",
                                            "\xe2\x82\xac\"", "\x01\"",     "\x7f\"",         "\xff\"",
                                            "\xed\xa0\x80\"", "\xf0\x9f\x98\x80\""};
    for (std::size_t lead = 0; lead < 48; ++lead) {
        const std::string run(lead, 'a');
        for (const std::string& stop : stops) {
            for (const std::string& text : {"[\"" + run + stop + ", \"" + std::string(lead % 5, 'b') + "\"]",
                                            "{\"" + run + stop + ": " + std::string(lead % 3, ' ') + "1}"}) {
                const std::string library = library_outcome(text);
                EXPECT_EQ(direct_outcome(text), library.starts_with("value") ? library : "declined") << text;
            }
        }
        const std::string unterminated = "\"" + run;
        EXPECT_EQ(direct_outcome(unterminated), "declined") << lead;
        EXPECT_EQ(direct_outcome(unterminated + "\""), library_outcome(unterminated + "\"")) << lead;
    }
}

// A sink that keeps what it is handed: as trees (cursor.value), rebuilt
// member by member through the cursor's typed reads, or read typed up to the
// first member and then read again as a tree.
class KeepingSink final : public JsonArraySink {
public:
    enum class Reading { TREE, TYPED, RESTARTED };
    explicit KeepingSink(Reading reading) : reading_(reading) {}

    void begin() override {
        elements.clear();
        active = true;
    }
    bool element(JsonCursor& cursor) override {
        Json element;
        if (reading_ == Reading::RESTARTED && cursor.peek() == '{') {
            std::string_view key;
            if (!cursor.enter_object()) return false;
            if (cursor.next_key(key) && cursor.peek() != '\0') {
                Json ignored;
                if (!cursor.value(ignored)) return false;
            }
            cursor.restart();
        }
        const bool read = reading_ == Reading::TYPED && cursor.peek() == '{' ? read_object(cursor, element)
                                                                              : cursor.value(element);
        if (!read) return false;
        elements.push_back(std::move(element));
        return true;
    }
    void discard() override {
        elements.clear();
        active = false;
    }

    std::vector<Json> elements;
    bool active = false;

private:
    static bool read_object(JsonCursor& cursor, Json& out) {
        if (!cursor.enter_object()) return false;
        out = Json::object();
        std::string_view key;
        while (cursor.next_key(key)) {
            const std::string name(key);
            Json member;
            bool read = false;
            if (cursor.peek() == '"') {
                std::string_view text;
                read = cursor.string(text);
                member = text;
            } else if (cursor.peek() == '{') {
                read = read_object(cursor, member);
            } else if (const char next = cursor.peek(); next == '-' || next == 'N' || next == 'I' ||
                                                        (next >= '0' && next <= '9')) {
                JsonNumber number;
                read = cursor.number(number);
                switch (number.kind) {
                    case JsonNumber::Kind::UNSIGNED: member = number.unsigned_value; break;
                    case JsonNumber::Kind::INTEGER: member = number.integer; break;
                    case JsonNumber::Kind::FLOAT: member = number.real; break;
                }
            } else {
                read = cursor.value(member);
            }
            if (!read) return false;
            out[name] = std::move(member);  // a repeated key: first place, last value, as the tree
        }
        return !cursor.failed();
    }

    Reading reading_;
};

// The text read with "rows" and "more" streamed, the elements put back where
// the tree keeps an empty array for them; "declined" as the direct reader.
std::string streamed_outcome(std::string_view text, KeepingSink::Reading reading,
                             const JsonReadProgress* progress = nullptr) {
    KeepingSink rows(reading);
    KeepingSink more(reading);
    JsonStreamedArrays streamed;
    streamed.sink_for = [&](std::string_view key) -> JsonArraySink* {
        return key == "rows" ? &rows : key == "more" ? &more : nullptr;
    };
    std::optional<Json> value = parse_json_direct(text, {}, nullptr, progress, &streamed);
    if (!value) return "declined";
    for (const auto& [key, sink] : {std::pair<const char*, KeepingSink*>{"rows", &rows}, {"more", &more}}) {
        if (!sink->active) continue;
        Json& held = (*value)[key];
        if (held != Json::array()) return "not an empty array at " + std::string(key);
        held = Json(sink->elements);
    }
    std::string out = "value ";
    describe(*value, out);
    return out;
}

// Random rows under streamed and kept keys, repeated, replaced by a value that
// is no array, nested below the top level, then damaged: the streamed reading
// takes and declines what the direct reader takes and declines, with the same
// value once the elements are put back, however the sink reads them.
TEST(JsonDirectReader, StreamedArraysGiveTheElementsTheTreeWouldHold) {
    RandomDocuments documents(20250107);
    const auto rows = [&](int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) list.push_back(documents.value(1));
        return list;
    };
    std::vector<std::string> texts = {
        R"({"rows": []})", R"({"rows": [{}, [], 1, "x", null, {"a": {"b": [1, {"c": 2}]}, "a": 3}]})",
        R"({"rows": [1, 2], "rows": [3]})", R"({"rows": [1, 2], "rows": "no array"})",
        R"({"rows": "no array", "rows": [4, {"k": "v"}]})", R"({"kept": {"rows": [1]}, "more": [[{"rows": []}]]})",
        R"([{"rows": [1]}])", R"({"rows": [{"k": 1 "j": 2}]})", R"({"rows": [{"k": 1,}]})", R"({"rows": [{,}]})",
        R"({"rows": [{"k": "\u00e9\n"}, {"\u0041": [NaN, -Infinity]}]})",
    };
    for (int round = 0; round < 400; ++round) {
        Json document = Json::object();
        document["head"] = documents.value(2);
        document["rows"] = rows(round % 7);
        document["kept"] = rows(round % 3);
        document["more"] = round % 5 == 0 ? documents.value(3) : rows(round % 4);
        texts.push_back(documents.layout(document));
        for (int variant = 0; variant < 3; ++variant) texts.push_back(documents.damage(texts.back()));
    }
    for (const std::string& text : texts) {
        const std::string direct = direct_outcome(text);
        for (const auto reading : {KeepingSink::Reading::TREE, KeepingSink::Reading::TYPED,
                                   KeepingSink::Reading::RESTARTED}) {
            ASSERT_EQ(streamed_outcome(text, reading), direct) << static_cast<int>(reading) << " " << text;
        }
    }
}

// Progress is reported at the end of streamed elements as of kept ones.
TEST(JsonDirectReader, ReportsProgressThroughStreamedElements) {
    std::string records;
    for (int i = 0; i < 400; ++i) records += fmt::format(R"({{"id": "r{}", "note": "{}"}}, )", i, std::string(30, 'x'));
    const std::string text = "{\"rows\": [" + records + "{}], \"tail\": 1}";
    std::vector<std::size_t> reports;
    JsonReadProgress progress;
    progress.every_bytes = 1000;
    progress.finished = [&](std::size_t finished) { reports.push_back(finished); };
    EXPECT_EQ(streamed_outcome(text, KeepingSink::Reading::TYPED, &progress), library_outcome(text));
    EXPECT_GE(reports.size(), text.size() / 1000 - 2);
}

// Searched in place or through its slots, the index finds what find_key finds.
TEST(JsonMemberIndex, FindsWhatFindKeyFinds) {
    for (const int size : {0, 1, 4, 5, 16, 33, 200}) {
        Json object = Json::object();
        for (int i = 0; i < size; ++i) object[fmt::format("member_{}_{}", i, std::string(static_cast<std::size_t>(i % 11), 'k'))] = i;
        const JsonMemberIndex index(object);
        for (int i = 0; i < size + 3; ++i) {
            for (const std::string& key : {fmt::format("member_{}_{}", i, std::string(static_cast<std::size_t>(i % 11), 'k')),
                                           fmt::format("member_{}", i), std::string()}) {
                EXPECT_EQ(index.find(key), find_key(object, key)) << size << " " << key;
            }
        }
    }
    EXPECT_EQ(JsonMemberIndex(Json::array({1, 2})).find("0"), nullptr);
    EXPECT_EQ(JsonMemberIndex(Json("text")).find("text"), nullptr);
}

TEST(JsonPieceWriter, PiecesJoinToTheDumpAndFailAsItDoes) {
    RandomDocuments documents(7);
    Json big = Json::array();
    for (int i = 0; i < 400; ++i) big.push_back(documents.value(0));
    big.push_back(Json{{"long", std::string(300'000, 'x')}, {"after", {1, 2.5, "\xC3\xA9"}}});
    JsonStyle raw = JsonStyle::indented(2);
    raw.ensure_ascii = false;
    raw.allow_nan = true;
    raw.final_newline = true;
    for (const JsonStyle& style : {JsonStyle::python_default(), JsonStyle::compact_sorted(), raw}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
            std::string joined;
            std::size_t pieces = 0;
            write_json(big, [&](std::string_view text) {
                joined += text;
                ++pieces;
            }, style, piece);
            EXPECT_EQ(joined, dump_json(big, style));
            EXPECT_GT(pieces, piece == 1 ? 400U : 0U);
        }
    }
    JsonStyle strict = raw;
    strict.allow_nan = false;
    Json plain = Json::array();
    for (int i = 0; i < 3000; ++i) plain.push_back(Json{{"i", i}, {"s", "\xC3\xA9 \"x\""}});
    Json bad = plain;
    bad.push_back(std::numeric_limits<double>::quiet_NaN());
    std::string start;
    EXPECT_THROW(write_json(bad, [&](std::string_view text) { start += text; }, strict, 4096), ValueError);
    EXPECT_THROW((void)dump_json(bad, strict), ValueError);
    EXPECT_GT(start.size(), 4096U);
    EXPECT_EQ(dump_json(plain, strict).substr(0, start.size()), start);
}

}  // namespace
}  // namespace tav::core
