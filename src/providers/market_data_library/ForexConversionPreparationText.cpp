// providers/market_data_library/ForexConversionPreparationText.cpp
#include "providers/market_data_library/ForexConversionPreparationText.hpp"

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/market_data_library/RepairIssueTable.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"

namespace tav::providers {
namespace {

std::string or_unknown(const std::string& code) { return code.empty() ? std::string("?") : code; }

std::string header(const HistoricalDatasetMetadata& dataset, std::string_view account_currency,
                   const std::string& route) {
    return "Primary dataset: " + repair_dataset_label(dataset) + "\nAccount currency: " +
           std::string(account_currency) + "\nRequired conversion: " + route;
}

}  // namespace

std::optional<std::string> conversion_preparation_refusal(const HistoricalDatasetMetadata& dataset) {
    if (!HistoricalDataManager::is_forex_identity(dataset.symbol_id, dataset.market_id)) {
        return "The selected dataset is not a Forex currency pair.";
    }
    if (!dataset.coverage.start_datetime || !dataset.coverage.end_datetime) {
        return "The selected dataset has no usable coverage range.";
    }
    return std::nullopt;
}

std::string conversion_preparation_busy_text(const HistoricalDatasetMetadata& dataset,
                                             std::string_view account_currency) {
    return "Primary dataset: " + repair_dataset_label(dataset) + "\nAccount currency: " +
           std::string(account_currency) + "\nResolving and preparing the required historical conversion route...";
}

std::string conversion_route_text(const instruments::FxcpPreparationResult& result) {
    if (result.routes.empty()) {
        std::string pairs;
        for (const std::string& pair : result.required_pairs) {
            pairs += (pairs.empty() ? "" : ", ") + pair;
        }
        return pairs.empty() ? std::string("Identity (no auxiliary source)") : pairs;
    }
    const instruments::ConversionPath& route = result.routes.front();
    const std::string relationship =
        or_unknown(route.source_currency()) + " \u2192 " + or_unknown(route.target_currency());
    if (route.steps().empty()) {
        return relationship + " (identity)";
    }
    std::string steps;
    for (const instruments::ConversionGraphStep& step : route.steps()) {
        steps += (steps.empty() ? "" : " \u2192 ") + step.pair() + " (" + step.orientation() + ")";
    }
    return relationship + "; source: " + steps;
}

ConversionPreparationOutcome conversion_preparation_outcome(const HistoricalDatasetMetadata& dataset,
                                                            std::string_view account_currency,
                                                            const instruments::FxcpPreparationResult& result) {
    ConversionPreparationOutcome outcome;
    outcome.ready = result.status == "trade_ready";
    const std::string route = conversion_route_text(result);
    if (outcome.ready) {
        outcome.title = "Forex Conversion Ready";
        outcome.text = header(dataset, account_currency, route) + "\nStatus: Ready\n\nPrepared " +
                       std::to_string(result.acquisitions) +
                       " missing interval(s); existing coverage was reused where available.";
        return outcome;
    }
    std::string errors;
    for (const std::string& error : result.errors) {
        if (error.empty()) continue;
        errors += (errors.empty() ? "" : "\n") + ("\u2022 " + sanitize_provider_message(error));
    }
    if (errors.empty()) {
        errors = "The required conversion source did not produce usable historical coverage.";
    }
    outcome.title = "Forex Conversion Incomplete";
    outcome.text = header(dataset, account_currency, route) + "\nStatus: Failed\n\n" + errors +
                   "\n\nThe primary market dataset remains preserved. Retry conversion preparation; do not "
                   "redownload the primary dataset.";
    return outcome;
}

std::string conversion_preparation_failure_text(std::string_view message) {
    return "The primary dataset remains available, but affected monetary trading still requires conversion "
           "coverage.\n\n" +
           sanitize_provider_message(message);
}

}  // namespace tav::providers
