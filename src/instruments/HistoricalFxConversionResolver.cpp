// instruments/HistoricalFxConversionResolver.cpp
#include "instruments/HistoricalFxConversionResolver.hpp"

#include <array>
#include <string>
#include <vector>

#include "instruments/CurrencyConversionError.hpp"

namespace tav::instruments {
namespace {

const core::Decimal ONE{1};

//! The caller's own price as an observation, when it is usable.
std::optional<HistoricalRateObservation> active_observation(std::string_view active_pair,
                                                            const std::optional<RateValue>& active_rate,
                                                            core::UtcTimeNs at) {
    if (!active_rate) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&*active_rate); text != nullptr && text->empty()) {
        return std::nullopt;
    }
    std::string pair = normalize_pair_symbol(active_pair);
    if (pair.size() != 6) {
        return std::nullopt;
    }
    try {
        return HistoricalRateObservation(pair, *active_rate, at, "active-replay", "active");
    } catch (const CurrencyConversionError&) {
        return std::nullopt;
    }
}

class PairLookup {
public:
    PairLookup(HistoricalRateSource& source, std::optional<HistoricalRateObservation> active, core::UtcTimeNs at)
        : source_(source), active_(std::move(active)), at_(at) {}

    std::optional<HistoricalRateObservation> operator()(std::string_view pair) const {
        if (active_ && active_->pair() == pair) {
            return active_;
        }
        return source_.latest_at_or_before(pair, at_);
    }

private:
    HistoricalRateSource& source_;
    std::optional<HistoricalRateObservation> active_;
    core::UtcTimeNs at_;
};

std::string historical_fx_conversion_resolver_lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lowered;
}

}  // namespace

CurrencyConversionResult HistoricalFxConversionResolver::resolve(std::string_view source_currency,
                                                                 std::string_view target_currency,
                                                                 core::UtcTimeNs replay_timestamp,
                                                                 std::string_view instrument_symbol,
                                                                 std::string_view active_pair,
                                                                 const std::optional<RateValue>& active_rate) const {
    const std::string source = validate_currency_code(source_currency);
    const std::string target = validate_currency_code(target_currency);
    if (source == target) {
        return CurrencyConversionResult(source, target, ONE, "", "identity", replay_timestamp);
    }
    const PairLookup lookup(*source_, active_observation(active_pair, active_rate, replay_timestamp),
                            replay_timestamp);
    if (const auto direct = lookup(source + target)) {
        return CurrencyConversionResult(source, target, direct->rate(), direct->pair(), "direct",
                                        direct->timestamp(), direct->dataset_path());
    }
    if (const auto inverse = lookup(target + source)) {
        return CurrencyConversionResult(source, target, ONE / inverse->rate(), inverse->pair(), "inverse",
                                        inverse->timestamp(), inverse->dataset_path());
    }
    throw CurrencyConversionUnavailable(source, target, replay_timestamp, instrument_symbol, "missing_observation");
}

CurrencyConversionResult HistoricalFxConversionResolver::resolve_path(
    std::string_view source_currency, std::string_view target_currency, core::UtcTimeNs replay_timestamp,
    std::span<const ConversionGraphStep> steps, std::string_view instrument_symbol, std::string_view active_pair,
    const std::optional<RateValue>& active_rate) const {
    // Routes have at most a handful of steps; a small fixed buffer keeps the
    // per-conversion path free of allocation for them.
    constexpr std::size_t INLINE_STEPS = 8;
    if (steps.size() <= INLINE_STEPS) {
        std::array<StepText, INLINE_STEPS> texts{};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            texts[i] = {steps[i].source_currency(), steps[i].target_currency(), steps[i].pair(),
                        steps[i].orientation()};
        }
        return walk(source_currency, target_currency, replay_timestamp,
                    std::span<const StepText>(texts.data(), steps.size()), instrument_symbol, active_pair,
                    active_rate);
    }
    std::vector<StepText> texts;
    texts.reserve(steps.size());
    for (const auto& step : steps) {
        texts.push_back({step.source_currency(), step.target_currency(), step.pair(), step.orientation()});
    }
    return walk(source_currency, target_currency, replay_timestamp, texts, instrument_symbol, active_pair,
                active_rate);
}

CurrencyConversionResult HistoricalFxConversionResolver::resolve_path(
    std::string_view source_currency, std::string_view target_currency, core::UtcTimeNs replay_timestamp,
    const core::Json& steps, std::string_view instrument_symbol, std::string_view active_pair,
    const std::optional<RateValue>& active_rate) const {
    std::vector<std::array<std::string, 4>> owned;
    if (steps.is_array()) {
        for (const auto& step : steps) {
            owned.push_back({mapping_text(step, "source_currency"), mapping_text(step, "target_currency"),
                             mapping_text(step, "pair"), mapping_text(step, "orientation")});
        }
    }
    std::vector<StepText> texts;
    texts.reserve(owned.size());
    for (const auto& step : owned) {
        texts.push_back({step[0], step[1], step[2], step[3]});
    }
    return walk(source_currency, target_currency, replay_timestamp, texts, instrument_symbol, active_pair,
                active_rate);
}

CurrencyConversionResult HistoricalFxConversionResolver::walk(std::string_view source_currency,
                                                              std::string_view target_currency,
                                                              core::UtcTimeNs replay_timestamp,
                                                              std::span<const StepText> steps,
                                                              std::string_view instrument_symbol,
                                                              std::string_view active_pair,
                                                              const std::optional<RateValue>& active_rate) const {
    const std::string source = validate_currency_code(source_currency);
    const std::string target = validate_currency_code(target_currency);
    if (source == target) {
        return CurrencyConversionResult(source, target, ONE, "", "identity", replay_timestamp);
    }
    if (steps.empty()) {
        throw CurrencyConversionUnavailable(source, target, replay_timestamp, instrument_symbol,
                                            "missing_frozen_path");
    }
    const PairLookup lookup(*source_, active_observation(active_pair, active_rate, replay_timestamp),
                            replay_timestamp);
    std::string current = source;
    core::Decimal combined = ONE;
    std::string labels;
    std::string paths;
    std::string orientation;
    std::optional<core::UtcTimeNs> latest;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string step_source = validate_currency_code(steps[i].source_currency);
        const std::string step_target = validate_currency_code(steps[i].target_currency);
        const std::string pair = normalize_pair_symbol(steps[i].pair);
        orientation = historical_fx_conversion_resolver_lower_ascii(steps[i].orientation);
        const bool direct = orientation == "direct";
        if (step_source != current || (!direct && orientation != "inverse")) {
            throw CurrencyConversionError("Frozen conversion path is not contiguous.");
        }
        if (pair != (direct ? step_source + step_target : step_target + step_source)) {
            throw CurrencyConversionError("Frozen conversion path orientation is invalid.");
        }
        const auto observation = lookup(pair);
        if (!observation) {
            throw CurrencyConversionUnavailable(step_source, step_target, replay_timestamp, instrument_symbol,
                                                "missing_frozen_observation");
        }
        combined = combined * (direct ? observation->rate() : ONE / observation->rate());
        if (i > 0) {
            labels += '|';
            paths += '|';
        }
        labels += pair;
        labels += ':';
        labels += orientation;
        paths += observation->dataset_path();
        if (!latest || observation->timestamp() > *latest) {
            latest = observation->timestamp();
        }
        current = step_target;
    }
    if (current != target) {
        throw CurrencyConversionError("Frozen conversion path target is invalid.");
    }
    return CurrencyConversionResult(source, target, combined, std::move(labels),
                                    steps.size() == 1 ? orientation : std::string("triangulated"), latest,
                                    std::move(paths));
}

}  // namespace tav::instruments
