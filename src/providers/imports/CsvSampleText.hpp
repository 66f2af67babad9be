// providers/imports/CsvSampleText.hpp
//
// The text side of CSV detection: which encoding a file is in, the decoded
// sample the detection looks at, its physical lines and the field delimiter.
//
// Encoding is decided in one pass over the bytes: a file that is valid UTF-8
// is "utf-8-sig" (a byte-order mark is dropped); any other file is "latin-1"
// when it holds one of the five bytes cp1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D), else "cp1252". That is the answer of trying utf-8-sig,
// utf-8, cp1252 and latin-1 in turn, without decoding the file four times.
//
// Lines end at "\r\n", "\n" or a lone "\r", as for core::CsvReader; blank
// lines count as lines everywhere, so a line number means the same to the
// header search, the headerless test and the row reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Utf8Text.hpp"

namespace tav::providers::imports {

inline constexpr std::string_view ENCODING_UTF8_SIG = "utf-8-sig";
inline constexpr std::string_view ENCODING_CP1252 = "cp1252";
inline constexpr std::string_view ENCODING_LATIN1 = "latin-1";

//! True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
//! code points above U+10FFFF).
using core::is_valid_utf8;

//! The encoding name of `bytes`: "utf-8-sig", "cp1252" or "latin-1".
[[nodiscard]] std::string_view detect_text_encoding(std::string_view bytes) noexcept;

//! Up to `max_chars` characters of `bytes` decoded from `encoding` into UTF-8
//! (a UTF-8 byte-order mark dropped); undecodable bytes become U+FFFD.
[[nodiscard]] std::string decode_text_prefix(std::string_view bytes, std::string_view encoding,
                                             std::size_t max_chars);

//! A decoded sample and its physical lines.
class CsvSampleText {
public:
    explicit CsvSampleText(std::string text);

    [[nodiscard]] const std::string& text() const noexcept { return text_; }
    [[nodiscard]] std::size_t line_count() const noexcept { return lines_.size(); }
    //! Line `index` (0-based) without its line end.
    [[nodiscard]] std::string_view line(std::size_t index) const noexcept {
        return std::string_view(text_).substr(lines_[index].first, lines_[index].second);
    }

private:
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> lines_;
};

//! One line parsed as one CSV row; a quote still open at the line's end closes there.
[[nodiscard]] std::vector<std::string> parse_csv_line(std::string_view line, char delimiter);

//! The delimiter among ',', ';', '\t' and '|': the one next to quoted fields
//! when fields are quoted, else the one found the same non-zero number of times
//! on at least 90 % of the non-blank lines (the last line, possibly cut, left
//! out), preferring ',' then '\t' then ';' then '|'; ',' when nothing decides.
[[nodiscard]] char detect_delimiter(const CsvSampleText& sample);

}  // namespace tav::providers::imports
