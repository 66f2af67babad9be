// replay/replay_integer_text.cpp
#include "replay/replay_integer_text.hpp"

#include <limits>

namespace tav::replay {
namespace {

bool replay_integer_text_is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// An integer the way int() reads text: blanks around, an optional sign,
// decimal digits with single '_' between them. Values beyond int64 saturate,
// since they still mean "as many as possible".
std::optional<std::int64_t> parse_integer_text(std::string_view text) {
    while (!text.empty() && replay_integer_text_is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && replay_integer_text_is_blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '_' || text.back() == '_') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    bool saturated = false;
    char previous = '\0';
    for (const char c : text) {
        if (c == '_') {
            if (previous == '_') {
                return std::nullopt;
            }
        } else if (c >= '0' && c <= '9') {
            if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
                saturated = true;
            } else {
                value = value * 10 + (c - '0');
            }
        } else {
            return std::nullopt;
        }
        previous = c;
    }
    if (saturated) {
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return negative ? -value : value;
}

}  // namespace tav::replay
