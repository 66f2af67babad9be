// indicator_engine_v2/SessionPreset.cpp
#include "indicator_engine_v2/SessionPreset.hpp"

#include <cctype>
#include <cstdio>
#include <vector>

#include "core/Errors.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicator_engine_v2 {

namespace {

std::string trimmed_lower(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
    std::string out(text.substr(begin, end - begin));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// How a rejected value is shown in the message: text in single quotes.
std::string printable(const core::Json& value) {
    if (!value.is_string()) return indicators::setting_text(value);
    const auto& text = value.get_ref<const std::string&>();
    const char quote = text.find('\'') != std::string::npos && text.find('"') == std::string::npos ? '"' : '\'';
    std::string out(1, quote);
    for (char c : text) {
        if (c == '\\' || c == quote) out += '\\';
        out += c;
    }
    out += quote;
    return out;
}

}  // namespace

core::Json SessionPreset::settings() const {
    core::Json values = core::Json::object();
    values["session_id"] = session_id;
    values["color"] = color;
    values["alpha"] = alpha;
    values["start_time"] = start_time;
    values["end_time"] = end_time;
    values["border_visible"] = border_visible;
    values["background_visible"] = background_visible;
    values["label_visible"] = label_visible;
    values["name"] = display_name;
    return values;
}

const std::array<SessionPreset, 3>& session_presets() {
    static const std::array<SessionPreset, 3> presets{
        SessionPreset{"london", "London", "#3B82F6", 42, "07:00", "16:00", false, true, true, true, true},
        SessionPreset{"new_york", "New York", "#EF4444", 42, "13:00", "22:00", false, true, true, true, true},
        SessionPreset{"tokyo", "Tokyo", "#22C55E", 42, "00:00", "09:00", false, true, true, true, true},
    };
    return presets;
}

std::string normalize_session_time(const core::Json& value) {
    const std::string text = value.is_string() ? value.get<std::string>() : indicators::setting_text(value);
    auto fail = [&value]() -> std::string {
        throw core::ValueError("Invalid session time: " + printable(value));
    };
    const std::string trimmed = trimmed_lower(text);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = trimmed.find(':', start);
        parts.push_back(trimmed.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 2) return fail();
    const auto hour = indicators::setting_to_integer(core::Json(parts[0]));
    const auto minute = indicators::setting_to_integer(core::Json(parts[1]));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return fail();
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", static_cast<int>(*hour), static_cast<int>(*minute));
    return out;
}

std::string normalize_session_time(std::string_view value) { return normalize_session_time(core::Json(std::string(value))); }

const SessionPreset* find_session_preset(std::string_view session_id) noexcept {
    const std::string key = trimmed_lower(session_id);
    for (const auto& preset : session_presets()) {
        if (preset.session_id == key) return &preset;
    }
    return nullptr;
}

const SessionPreset& session_preset(std::string_view session_id) {
    if (const SessionPreset* preset = find_session_preset(session_id)) return *preset;
    throw core::KeyError("Unknown session preset: " + std::string(session_id));
}

}  // namespace tav::indicator_engine_v2
