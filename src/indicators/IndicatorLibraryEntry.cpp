// indicators/IndicatorLibraryEntry.cpp
#include "indicators/IndicatorLibraryEntry.hpp"

#include <algorithm>
#include <utility>

namespace tav::indicators {

namespace {
bool is_ascii_alnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string_view family_icon(std::string_view family) noexcept {
    for (std::size_t i = 0; i < FAMILY_ORDER.size(); ++i) {
        if (FAMILY_ORDER[i] == family) return FAMILY_ICONS[i];
    }
    return {};
}

std::string case_fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

std::string_view trim_text(std::string_view text) noexcept {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

IndicatorLibraryEntry::IndicatorLibraryEntry(std::string indicator_type, std::string display_name,
                                             std::vector<std::string> families, std::vector<std::string> search_keywords,
                                             std::string icon, int order, bool visible, std::string selection_kind)
    : indicator_type_(std::move(indicator_type)),
      display_name_(std::move(display_name)),
      families_(std::move(families)),
      search_keywords_(std::move(search_keywords)),
      icon_(std::move(icon)),
      order_(order),
      visible_(visible),
      selection_kind_(std::move(selection_kind)) {
    bool in_run = false;
    for (char c : display_name_) {
        const bool alnum = is_ascii_alnum(c);
        if (alnum && !in_run) acronym_.push_back(c);
        in_run = alnum;
    }
    acronym_ = case_fold(acronym_);
    folded_type_ = case_fold(indicator_type_);
    folded_name_ = case_fold(display_name_);
    folded_keywords_.reserve(search_keywords_.size());
    for (const std::string& keyword : search_keywords_) folded_keywords_.push_back(case_fold(keyword));
}

const std::string& IndicatorLibraryEntry::family() const noexcept {
    static const std::string none;
    return families_.empty() ? none : families_.front();
}

bool IndicatorLibraryEntry::in_family(std::string_view family) const noexcept {
    return std::find(families_.begin(), families_.end(), family) != families_.end();
}

bool IndicatorLibraryEntry::matches(std::string_view query) const {
    return matches_folded(case_fold(trim_text(query)));
}

bool IndicatorLibraryEntry::matches_folded(std::string_view folded_query) const noexcept {
    if (folded_query.empty()) return true;
    const auto contains = [folded_query](const std::string& text) {
        return text.find(folded_query) != std::string::npos;
    };
    if (contains(folded_type_) || contains(folded_name_) || contains(acronym_)) return true;
    return std::any_of(folded_keywords_.begin(), folded_keywords_.end(), contains);
}

bool IndicatorLibraryEntry::starts_with_folded(std::string_view folded_query) const noexcept {
    return std::string_view(folded_type_).starts_with(folded_query) ||
           std::string_view(folded_name_).starts_with(folded_query);
}

}  // namespace tav::indicators
