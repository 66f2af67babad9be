// ovt_engine/news_markers/NewsMarker.cpp
#include "ovt_engine/news_markers/NewsMarker.hpp"

#include <algorithm>

#include "storage/TimeValue.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::ovt_engine {
namespace {

bool ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void append_line(std::string& text, std::string_view label, const std::string& value) {
    if (value.empty()) {
        return;
    }
    text += '\n';
    text += label;
    text += value;
}

}  // namespace

std::string capitalised_impact(std::string_view impact) {
    std::string text;
    text.reserve(impact.size());
    bool inside_word = false;
    for (const char c : impact) {
        if (ascii_letter(c)) {
            text += inside_word ? lower(c) : upper(c);
            inside_word = true;
        } else {
            text += c;
            inside_word = false;
        }
    }
    return text;
}

std::string NewsMarker::tooltip_for(std::string_view replay_timezone) const {
    std::string text;
    text += currency;
    text += ' ';
    text += title;
    text += " (";
    text += capitalised_impact(impact);
    text += ")\nTime: ";
    text += storage::replay_display_text(storage::TimeValue(timestamp_utc), storage::ReplayZoneArg(replay_timezone),
                                         "%Y-%m-%d %H:%M");
    text += " (";
    text += replay_timezone;
    text += ')';
    append_line(text, "Forecast: ", forecast);
    append_line(text, "Previous: ", previous);
    append_line(text, "Actual: ", actual);
    append_line(text, "Source: ", source);
    return text;
}

}  // namespace tav::ovt_engine

namespace tav::ovt_engine {

int news_impact_weight(std::string_view impact) noexcept {
    std::string key;
    for (const char c : impact) {
        key += upper(c);
    }
    if (key == "HIGH") return 5;
    if (key == "MEDIUM") return 4;
    if (key == "LOW") return 3;
    if (key == "HOLIDAY") return 2;
    if (key == "NON_ECONOMIC") return 1;
    return 0;
}

std::string news_line_tooltip(const NewsMarkerList& markers, std::size_t hovered, std::string_view replay_timezone) {
    if (hovered >= markers.size()) {
        return {};
    }
    std::vector<const NewsMarker*> shared;
    for (const NewsMarker& marker : markers) {
        if (marker.logical_index == markers[hovered].logical_index) {
            shared.push_back(&marker);
        }
    }
    std::stable_sort(shared.begin(), shared.end(), [](const NewsMarker* a, const NewsMarker* b) {
        return news_impact_weight(a->impact) > news_impact_weight(b->impact);
    });
    std::string text;
    for (const NewsMarker* marker : shared) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += marker->tooltip_for(replay_timezone);
    }
    return text;
}

}  // namespace tav::ovt_engine
