// replay/CandleBuilderActivationManager.cpp
#include "replay/CandleBuilderActivationManager.hpp"

#include <utility>

#include "core/Errors.hpp"
#include "replay/candle_timeframes.hpp"

namespace tav::replay {

namespace {

std::vector<std::string> table_codes() {
    std::vector<std::string> codes;
    for (const auto& rule : TIMEFRAME_RULES) {
        codes.emplace_back(rule.code);
    }
    return codes;
}

}  // namespace

CandleBuilderActivationManager::CandleBuilderActivationManager() : CandleBuilderActivationManager(table_codes()) {}

CandleBuilderActivationManager::CandleBuilderActivationManager(std::vector<std::string> supported_timeframes,
                                                               std::span<const std::string> base_timeframes,
                                                               std::span<const std::string> required_timeframes)
    : supported_(std::move(supported_timeframes)), supported_set_(supported_.begin(), supported_.end()) {
    base_ = validated_set(base_timeframes);
    required_ = validated_set(required_timeframes);
}

void CandleBuilderActivationManager::validate(std::string_view timeframe) const {
    if (!supported_set_.contains(timeframe)) {
        throw core::ValueError("Unsupported candle timeframe: " + std::string(timeframe));
    }
}

std::set<std::string, std::less<>> CandleBuilderActivationManager::validated_set(
    std::span<const std::string> timeframes) const {
    for (const auto& code : timeframes) {
        validate(code);
    }
    return {timeframes.begin(), timeframes.end()};
}

void CandleBuilderActivationManager::set_base_timeframes(std::span<const std::string> timeframes) {
    base_ = validated_set(timeframes);
}

void CandleBuilderActivationManager::require_timeframe(std::string_view timeframe) {
    validate(timeframe);
    required_.emplace(timeframe);
}

void CandleBuilderActivationManager::release_timeframe(std::string_view timeframe) {
    validate(timeframe);
    if (const auto found = required_.find(timeframe); found != required_.end()) {
        required_.erase(found);
    }
}

void CandleBuilderActivationManager::set_required_timeframes(std::span<const std::string> timeframes) {
    required_ = validated_set(timeframes);
}

std::vector<std::string> CandleBuilderActivationManager::active_timeframes(std::string_view visible_timeframe) const {
    validate(visible_timeframe);
    std::vector<std::string> active;
    for (const auto& code : supported_) {
        if (code == visible_timeframe || base_.contains(code) || required_.contains(code)) {
            active.push_back(code);
        }
    }
    return active;
}

}  // namespace tav::replay
