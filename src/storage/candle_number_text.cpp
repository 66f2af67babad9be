// storage/candle_number_text.cpp
#include "storage/candle_number_text.hpp"

#include "core/NumberText.hpp"

namespace tav::storage {

bool candle_number_detail::read_other(std::string_view text, double& value) {
    const std::optional<double> parsed = core::parse_double(text);
    if (parsed) {
        value = *parsed;
    }
    return parsed.has_value();
}

std::optional<double> parse_candle_number(std::string_view text) {
    double value = 0.0;
    if (read_candle_number(text, value)) {
        return value;
    }
    return std::nullopt;
}

}  // namespace tav::storage
