// ovt_engine/renderers/BitmapFont.hpp
//
// The developer overlay's own 5 x 7 pixel font, so the panel needs no font
// engine: the blank, ! % ( ) + , - . / : = _, the digits, the capitals and
// "?", which stands in for every character without a glyph. Glyphs sit in
// 6-pixel cells (one column of gap).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include <QPainterPath>

namespace tav::ovt_engine {

//! Seven rows top to bottom; in each row bit 4 is the left column and bit 0 the right.
struct BitmapGlyph {
    std::array<std::uint8_t, 7> rows{};
};

inline constexpr int BITMAP_GLYPH_ADVANCE = 6;

extern const std::array<std::pair<char, BitmapGlyph>, 50> BITMAP_FONT;

//! The glyph of `c`; nullptr for a character the font lacks.
[[nodiscard]] const BitmapGlyph* bitmap_glyph(char c) noexcept;

//! Every lit pixel of `text` as a 1 x 1 square, the pen starting at x and advancing 6
//! pixels a character; the text ends before a glyph whose cell would pass x + max_width.
//! Characters are taken as they are (the overlay upper-cases its lines first).
[[nodiscard]] QPainterPath bitmap_text_path(std::string_view text, double x, double y, double max_width);

}  // namespace tav::ovt_engine
