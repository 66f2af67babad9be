// indicators/IndicatorLibraryEntry.hpp
//
// One entry of the indicator library menu: metadata only. The library never
// builds or calculates an indicator; choosing an entry hands it to the
// workspace, which adds the indicator or drives the session presets by the
// entry's selection kind. The case-folded texts the search reads are made
// once, when the entry is made, so a keystroke allocates nothing per entry.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tav::indicators {

inline constexpr std::string_view SELECTION_INDICATOR = "indicator";
inline constexpr std::string_view SELECTION_SESSION = "session";
inline constexpr std::string_view SELECTION_SESSION_MANAGER = "session_manager";
inline constexpr std::string_view SELECTION_SESSION_REMOVE = "session_remove";

//! The families shown as submenus, in menu order.
inline constexpr std::array<std::string_view, 6> FAMILY_ORDER = {"Favorites", "Trend",  "Momentum",
                                                                 "Volatility", "Volume", "Sessions"};
//! The icon of each family of FAMILY_ORDER, at the same position.
inline constexpr std::array<std::string_view, 6> FAMILY_ICONS = {"★", "↗", "◉", "≋", "▥", "◷"};
//! FAMILY_ORDER followed by the families without a submenu.
inline constexpr std::array<std::string_view, 8> KNOWN_FAMILIES = {
    "Favorites", "Trend", "Momentum", "Volatility", "Volume", "Sessions", "Smart Money", "Custom Indicators"};

//! The icon of a family of FAMILY_ORDER; empty for any other.
[[nodiscard]] std::string_view family_icon(std::string_view family) noexcept;

//! ASCII letters lowered; every other byte unchanged.
[[nodiscard]] std::string case_fold(std::string_view text);
//! Without leading and trailing white space.
[[nodiscard]] std::string_view trim_text(std::string_view text) noexcept;

class IndicatorLibraryEntry {
public:
    IndicatorLibraryEntry(std::string indicator_type, std::string display_name, std::vector<std::string> families,
                          std::vector<std::string> search_keywords = {}, std::string icon = {}, int order = 100,
                          bool visible = true, std::string selection_kind = std::string(SELECTION_INDICATOR));

    [[nodiscard]] const std::string& indicator_type() const noexcept { return indicator_type_; }
    [[nodiscard]] const std::string& display_name() const noexcept { return display_name_; }
    [[nodiscard]] const std::vector<std::string>& families() const noexcept { return families_; }
    [[nodiscard]] const std::vector<std::string>& search_keywords() const noexcept { return search_keywords_; }
    [[nodiscard]] const std::string& icon() const noexcept { return icon_; }
    [[nodiscard]] int order() const noexcept { return order_; }
    [[nodiscard]] bool visible() const noexcept { return visible_; }
    [[nodiscard]] const std::string& selection_kind() const noexcept { return selection_kind_; }

    //! The first family (empty when the entry names none).
    [[nodiscard]] const std::string& family() const noexcept;
    //! The first character of every run of ASCII letters and digits of the name, case-folded.
    [[nodiscard]] const std::string& acronym() const noexcept { return acronym_; }
    [[nodiscard]] bool in_family(std::string_view family) const noexcept;

    //! Whether the trimmed, case-folded query is empty or a substring of the
    //! type, the name, the acronym or a keyword phrase (all case-folded).
    [[nodiscard]] bool matches(std::string_view query) const;
    //! As `matches` for a query already trimmed and case-folded; allocates nothing.
    [[nodiscard]] bool matches_folded(std::string_view folded_query) const noexcept;
    //! Whether the case-folded type or name begins with the folded query.
    [[nodiscard]] bool starts_with_folded(std::string_view folded_query) const noexcept;

    [[nodiscard]] const std::string& folded_type() const noexcept { return folded_type_; }
    [[nodiscard]] const std::string& folded_name() const noexcept { return folded_name_; }

private:
    std::string indicator_type_;
    std::string display_name_;
    std::vector<std::string> families_;
    std::vector<std::string> search_keywords_;
    std::string icon_;
    int order_ = 100;
    bool visible_ = true;
    std::string selection_kind_;
    std::string acronym_;
    std::string folded_type_;
    std::string folded_name_;
    std::vector<std::string> folded_keywords_;
};

}  // namespace tav::indicators
