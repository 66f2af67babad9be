// providers/imports/CsvSampleText.cpp
#include "providers/imports/CsvSampleText.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/Utf8Text.hpp"

namespace tav::providers::imports {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

//! The code points cp1252 gives the bytes 0x80..0x9F (0 where it defines none).
constexpr std::array<char32_t, 32> CP1252_HIGH{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

constexpr std::array<char, 4> CANDIDATES{',', '\t', ';', '|'};

std::size_t candidate_index(char c) noexcept {
    for (std::size_t i = 0; i < CANDIDATES.size(); ++i) {
        if (CANDIDATES[i] == c) {
            return i;
        }
    }
    return CANDIDATES.size();
}

//! Tallies, for one line, the candidates that stand next to a quoted field.
void tally_quote_neighbours(std::string_view line, std::array<int, 4>& tally) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '"') {
            ++i;
            continue;
        }
        // The candidate before the opening quote, allowing one blank between.
        std::size_t before = CANDIDATES.size();
        const bool at_start = i == 0;
        if (i >= 1 && candidate_index(line[i - 1]) < CANDIDATES.size()) {
            before = candidate_index(line[i - 1]);
        } else if (i >= 2 && line[i - 1] == ' ' && candidate_index(line[i - 2]) < CANDIDATES.size()) {
            before = candidate_index(line[i - 2]);
        }
        if (!at_start && before == CANDIDATES.size()) {
            ++i;  // a quote inside an unquoted field
            continue;
        }
        std::size_t close = i + 1;
        while (close < line.size()) {
            if (line[close] == '"') {
                if (close + 1 < line.size() && line[close + 1] == '"') {
                    close += 2;
                    continue;
                }
                break;
            }
            ++close;
        }
        if (close >= line.size()) {
            return;  // unterminated on this line
        }
        const std::size_t next = close + 1;
        const bool at_end = next == line.size();
        const std::size_t after = at_end ? CANDIDATES.size() : candidate_index(line[next]);
        if (before < CANDIDATES.size() && (at_end || after == before)) {
            ++tally[before];
        } else if (at_start && after < CANDIDATES.size()) {
            ++tally[after];
        }
        i = next;
    }
}

//! How often `delimiter` occurs on `line` outside double-quoted stretches.
int count_outside_quotes(std::string_view line, char delimiter) noexcept {
    int count = 0;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == delimiter && !quoted) {
            ++count;
        }
    }
    return count;
}

bool is_blank(std::string_view line) noexcept {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

std::string_view detect_text_encoding(std::string_view bytes) noexcept {
    if (is_valid_utf8(bytes)) {
        return ENCODING_UTF8_SIG;
    }
    const bool undefined_in_cp1252 = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    });
    return undefined_in_cp1252 ? ENCODING_LATIN1 : ENCODING_CP1252;
}

std::string decode_text_prefix(std::string_view bytes, std::string_view encoding, std::size_t max_chars) {
    std::string out;
    std::size_t chars = 0;
    if (encoding == ENCODING_LATIN1 || encoding == ENCODING_CP1252) {
        const bool cp1252 = encoding == ENCODING_CP1252;
        out.reserve(std::min(bytes.size(), max_chars) + 16);
        for (std::size_t i = 0; i < bytes.size() && chars < max_chars; ++i, ++chars) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            char32_t code = b;
            if (cp1252 && b >= 0x80 && b < 0xA0) {
                code = CP1252_HIGH[b - 0x80];
                if (code == 0) {
                    out += core::UTF8_REPLACEMENT;
                    continue;
                }
            }
            append_utf8(out, code);
        }
        return out;
    }
    if (bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
        bytes.remove_prefix(UTF8_BOM.size());
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size() && chars < max_chars) {
        const std::size_t length = core::utf8_sequence_length(p + i, bytes.size() - i);
        if (length == 0) {
            out += core::UTF8_REPLACEMENT;
            ++i;
        } else {
            out.append(bytes.data() + i, length);
            i += length;
        }
        ++chars;
    }
    return out;
}

CsvSampleText::CsvSampleText(std::string text) : text_(std::move(text)) {
    const std::size_t n = text_.size();
    std::size_t begin = 0;
    std::size_t i = 0;
    while (i < n) {
        const char c = text_[i];
        if (c == '\n' || c == '\r') {
            lines_.emplace_back(begin, i - begin);
            i += (c == '\r' && i + 1 < n && text_[i + 1] == '\n') ? 2 : 1;
            begin = i;
        } else {
            ++i;
        }
    }
    if (begin < n) {
        lines_.emplace_back(begin, n - begin);
    }
}

std::vector<std::string> parse_csv_line(std::string_view line, char delimiter) {
    const core::CsvOptions options{delimiter, false};
    std::vector<std::string> cells;
    auto read = [&](std::string_view text) {
        core::CsvReader reader(text, options);
        cells.clear();
        if (reader.next()) {
            for (std::size_t i = 0; i < reader.size(); ++i) {
                cells.emplace_back(reader[i]);
            }
        }
    };
    try {
        read(line);
    } catch (const core::ValueError&) {
        // A quoted field left open: it runs to the end of the line.
        read(std::string(line) + '"');
    }
    return cells;
}

char detect_delimiter(const CsvSampleText& sample) {
    std::array<int, 4> quote_tally{};
    std::vector<std::string_view> lines;
    lines.reserve(sample.line_count());
    for (std::size_t i = 0; i < sample.line_count(); ++i) {
        const std::string_view line = sample.line(i);
        if (!is_blank(line)) {
            lines.push_back(line);
            tally_quote_neighbours(line, quote_tally);
        }
    }
    const auto best_quoted = std::max_element(quote_tally.begin(), quote_tally.end());
    if (*best_quoted > 0) {
        return CANDIDATES[static_cast<std::size_t>(best_quoted - quote_tally.begin())];
    }
    if (lines.size() > 1) {
        lines.pop_back();
    }
    if (lines.empty()) {
        return ',';
    }
    // A candidate consistent on every sampled line beats one consistent on
    // most of them, and among equals the one yielding more columns wins: a
    // ';' file with decimal commas has its commas on most lines too.
    char best = ',';
    int best_count = 0;
    bool best_everywhere = false;
    for (const char candidate : CANDIDATES) {
        std::map<int, std::size_t> frequency;
        for (const std::string_view line : lines) {
            ++frequency[count_outside_quotes(line, candidate)];
        }
        const auto mode = std::max_element(frequency.begin(), frequency.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        if (mode->first <= 0 || mode->second * 10 < lines.size() * 9) {
            continue;
        }
        const bool everywhere = mode->second == lines.size();
        if (best_count == 0 || (everywhere && !best_everywhere) ||
            (everywhere == best_everywhere && mode->first > best_count)) {
            best = candidate;
            best_count = mode->first;
            best_everywhere = everywhere;
        }
    }
    if (best_count > 0) {
        return best;
    }
    return ',';
}

}  // namespace tav::providers::imports
