// replay/ReplaySpeedPreset.cpp
#include "replay/ReplaySpeedPreset.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"

namespace tav::replay {
namespace {

constexpr std::string_view LIGHTNING = "\u26A1";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view speed_preset_trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string text_form(const ReplaySpeedValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* preset = std::get_if<ReplaySpeedPreset>(&value)) {
        return std::string(preset_value(*preset));
    }
    return std::get<std::string>(value);
}

}  // namespace

std::string_view preset_value(ReplaySpeedPreset preset) noexcept {
    switch (preset) {
        case ReplaySpeedPreset::X1: return "1";
        case ReplaySpeedPreset::X2: return "2";
        case ReplaySpeedPreset::X5: return "5";
        case ReplaySpeedPreset::X10: return "10";
        case ReplaySpeedPreset::X20: return "20";
        case ReplaySpeedPreset::X50: return "50";
        case ReplaySpeedPreset::X100: return "100";
        case ReplaySpeedPreset::X200: return "200";
        case ReplaySpeedPreset::X500: return "500";
        case ReplaySpeedPreset::X1000: return "1000";
        case ReplaySpeedPreset::MAX: return MAX_REPLAY_SPEED;
    }
    return MAX_REPLAY_SPEED;
}

ReplaySpeedSavedForm serialization_value(ReplaySpeedPreset preset) {
    if (is_max(preset)) {
        return std::string(MAX_REPLAY_SPEED);
    }
    return numeric_multiplier(preset);
}

int numeric_multiplier(ReplaySpeedPreset preset, double max_fallback) noexcept {
    if (!is_max(preset)) {
        const std::string_view text = preset_value(preset);
        int value = 0;
        for (const char c : text) {
            value = value * 10 + (c - '0');
        }
        return value;
    }
    // Truncation toward zero, as an integer conversion of the fallback does;
    // a NaN or negative fallback still yields a usable multiplier.
    if (!(max_fallback >= 1.0)) {
        return 1;
    }
    return max_fallback >= 1e9 ? 1'000'000'000 : static_cast<int>(std::trunc(max_fallback));
}

std::string printed_speed_value(const ReplaySpeedValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    const std::string text = text_form(value);
    // Quoted the way a text's printed form is: single quotes unless the text
    // itself holds a single quote and no double one.
    const bool use_double = text.find('\'') != std::string::npos && text.find('"') == std::string::npos;
    const char quote = use_double ? '"' : '\'';
    std::string printed(1, quote);
    for (const char c : text) {
        if (c == '\\' || c == quote) {
            printed += '\\';
        }
        printed += c;
    }
    printed += quote;
    return printed;
}

ReplaySpeedPreset replay_speed_preset(const ReplaySpeedValue& value) {
    if (const auto* preset = std::get_if<ReplaySpeedPreset>(&value)) {
        return *preset;
    }
    std::string text(speed_preset_trimmed(text_form(value)));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    std::string_view body = text;
    if (body.substr(0, LIGHTNING.size()) == LIGHTNING) {
        body = speed_preset_trimmed(body.substr(LIGHTNING.size()));
    }
    if (!body.empty() && body.front() == 'X' && all_digits(body.substr(1))) {
        body.remove_prefix(1);
    } else if (!body.empty() && body.back() == 'X' && all_digits(body.substr(0, body.size() - 1))) {
        body.remove_suffix(1);
    }
    for (const ReplaySpeedPreset preset : REPLAY_SPEED_PRESETS) {
        if (preset_value(preset) == body) {
            return preset;
        }
    }
    throw core::ValueError("Unsupported replay speed: " + printed_speed_value(value));
}

ReplaySpeedSavedForm replay_speed_serialization_value(const ReplaySpeedValue& value) {
    return serialization_value(replay_speed_preset(value));
}

int replay_speed_numeric_multiplier(const ReplaySpeedValue& value, double max_fallback) {
    return numeric_multiplier(replay_speed_preset(value), max_fallback);
}

std::string replay_speed_label(const ReplaySpeedValue& value) {
    const ReplaySpeedPreset preset = replay_speed_preset(value);
    if (is_max(preset)) {
        return std::string(MAX_REPLAY_SPEED_LABEL);
    }
    return std::string(preset_value(preset)) + "x";
}

}  // namespace tav::replay
