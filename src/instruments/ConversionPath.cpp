// instruments/ConversionPath.cpp
#include "instruments/ConversionPath.hpp"

#include "instruments/ConversionContextError.hpp"
#include "instruments/forex_conversion.hpp"

namespace tav::instruments {

std::string mapping_text(const core::Json& mapping, std::string_view key) {
    const core::Json* value = core::find_key(mapping, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return core::dump_json(*value);
}

ConversionGraphStep::ConversionGraphStep(std::string_view source_currency, std::string_view target_currency,
                                         std::string_view pair, std::string_view orientation)
    : source_currency_(require_context_currency_code(source_currency)),
      target_currency_(require_context_currency_code(target_currency)),
      pair_(normalize_pair_symbol(pair)) {
    for (char c : orientation) {
        orientation_.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    std::string expected;
    if (orientation_ == "direct") {
        expected = source_currency_ + target_currency_;
    } else if (orientation_ == "inverse") {
        expected = target_currency_ + source_currency_;
    }
    if (source_currency_ == target_currency_ || expected.empty() || pair_ != expected) {
        throw ConversionContextError("Invalid currency graph step.");
    }
}

core::Json ConversionGraphStep::to_json() const {
    core::Json mapping = core::Json::object();
    mapping["source_currency"] = source_currency_;
    mapping["target_currency"] = target_currency_;
    mapping["pair"] = pair_;
    mapping["orientation"] = orientation_;
    return mapping;
}

ConversionGraphStep ConversionGraphStep::from_json(const core::Json& mapping) {
    return ConversionGraphStep(mapping_text(mapping, "source_currency"), mapping_text(mapping, "target_currency"),
                               mapping_text(mapping, "pair"), mapping_text(mapping, "orientation"));
}

ConversionPath::ConversionPath(std::string_view source_currency, std::string_view target_currency,
                               std::vector<ConversionGraphStep> steps)
    : source_currency_(require_context_currency_code(source_currency)),
      target_currency_(require_context_currency_code(target_currency)),
      steps_(std::move(steps)) {}

std::string ConversionPath::classification() const {
    if (steps_.empty()) {
        return "identity";
    }
    if (steps_.size() > 1) {
        return "triangulated";
    }
    return steps_.front().orientation();
}

core::Json ConversionPath::to_json() const {
    core::Json steps = core::Json::array();
    for (const auto& step : steps_) {
        steps.push_back(step.to_json());
    }
    core::Json mapping = core::Json::object();
    mapping["source_currency"] = source_currency_;
    mapping["target_currency"] = target_currency_;
    mapping["classification"] = classification();
    mapping["steps"] = std::move(steps);
    return mapping;
}

ConversionPath ConversionPath::from_json(const core::Json& mapping) {
    std::vector<ConversionGraphStep> steps;
    if (const core::Json* items = core::find_key(mapping, "steps"); items != nullptr && !items->is_null()) {
        if (!items->is_array()) {
            throw core::TypeError("Conversion path steps must be a list.");
        }
        for (const auto& item : *items) {
            steps.push_back(ConversionGraphStep::from_json(item));
        }
    }
    return ConversionPath(mapping_text(mapping, "source_currency"), mapping_text(mapping, "target_currency"),
                          std::move(steps));
}

}  // namespace tav::instruments
