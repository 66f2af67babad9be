// drawing/drawing_clipboard.hpp
//
// The clipboard form of a drawing and the one way back from it. A drawing is
// copied as its full record (`to_dict`) written as one line of ASCII JSON; a
// paste reads such a record, gives it a new id, shifts its times one bar to
// the right (the horizontal line stays on its price) and builds a new drawing
// of the family with the family's own `from_dict`.
//
// Clipboard data under our format names may have been put there by any
// program, so reading it is defensive: data over `MAX_CLIPBOARD_BYTES` is
// refused before it is parsed, nesting deeper than `MAX_CLIPBOARD_DEPTH` is
// refused before the tree is built, and every parse, shift or validation
// failure gives no drawing instead of an error.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

class PropertyFramework;

//! The eight built-in drawing families that have a UI service.
enum class DrawingFamily {
    TRENDLINE,
    HORIZONTAL_LINE,
    VERTICAL_LINE,
    RECTANGLE,
    PATH,
    FIBONACCI_RETRACEMENT,
    FIBONACCI_EXTENSION,
    RISK_REWARD,
};

inline constexpr std::size_t MAX_CLIPBOARD_BYTES = 1024 * 1024;
inline constexpr int MAX_CLIPBOARD_DEPTH = 32;

//! What a family's clipboard, paste and delete use.
struct DrawingFamilyTraits {
    DrawingFamily family;
    std::string type_id;
    std::string mime;
    std::string paste_label;
    std::string delete_label;
};

[[nodiscard]] const DrawingFamilyTraits& family_traits(DrawingFamily family);
//! The family of `item`, or nullopt for a drawing of no built-in family.
[[nodiscard]] std::optional<DrawingFamily> family_of(const DrawingObject& item);
//! The family's property framework.
[[nodiscard]] const PropertyFramework& family_framework(DrawingFamily family);

//! The record of `item` as clipboard text: insertion order, ", " and ": ",
//! every non-ASCII character escaped.
[[nodiscard]] std::string drawing_clipboard_text(const DrawingObject& item);

//! The JSON object in `data`, or nullopt when the data is too large, too
//! deep, not UTF-8 JSON or not an object.
[[nodiscard]] std::optional<core::Json> read_clipboard_record(std::string_view data);

//! Shifts the record's geometry for a paste of `family`; false when a field
//! the shift needs is missing or not a number (the record may then be partly
//! shifted and must be dropped).
bool shift_clipboard_geometry(DrawingFamily family, core::Json& record);

//! The new drawing a paste of `data` makes: a new id, the shifted geometry,
//! everything else taken over. Nullptr when anything about the data is refused.
[[nodiscard]] DrawingObjectPtr drawing_from_clipboard(DrawingFamily family, std::string_view data);

}  // namespace tav::drawing
