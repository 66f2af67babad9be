// providers/market_data_library/DownloadOutcomeMessage.cpp
#include "providers/market_data_library/DownloadOutcomeMessage.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/market_data_library/ImportFlowText.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"

namespace tav::providers {
namespace {

std::int64_t whole(const core::Json& metrics, std::string_view key) {
    if (!metrics.is_object()) {
        return 0;
    }
    const auto found = metrics.find(key);
    return found == metrics.end() ? 0 : json_whole_number(*found).value_or(0);
}

std::string grouped(std::int64_t value) { return core::group_thousands(std::to_string(value)); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

DownloadOutcomeMessage download_partial_message(std::string_view symbol, const core::Json& metrics) {
    const std::int64_t expected = whole(metrics, "requested_required_hours");
    const std::int64_t unresolved = whole(metrics, "unresolved_required_hours");
    const std::int64_t acquired = std::max<std::int64_t>(0, expected - unresolved);
    const std::string shown = symbol.empty() ? std::string("Historical data") : std::string(symbol);

    DownloadOutcomeMessage message;
    message.title = DOWNLOAD_PARTIALLY_COMPLETED;
    message.text = expected != 0 && unresolved != 0
                       ? shown + " partially completed: " + grouped(acquired) + " / " + grouped(expected) +
                             " expected trading-hour files acquired."
                       : shown + " is not fully complete.";
    if (unresolved != 0) {
        message.informative_text = grouped(unresolved) +
                                   (unresolved == 1 ? " trading-hour file could not be retrieved. "
                                                    : " trading-hour files could not be retrieved. ");
        // What the provider said about them, when it said more than "no file".
        const auto cause = metrics.find("unresolved_cause");
        if (cause != metrics.end() && cause->is_string() && !cause->get<std::string>().empty()) {
            message.informative_text += cause->get<std::string>() + " ";
        }
    }
    message.informative_text +=
        "Valid downloaded data was preserved. Retry will request only the remaining trading coverage.";
    message.actions = {std::string(OPEN_HISTORICAL_DATA_MANAGER), std::string(RETRY)};
    return message;
}

DownloadOutcomeMessage download_failure_message(std::string_view message, std::string_view failure_category) {
    const std::string lowered = core::ascii_lower(message);
    DownloadOutcomeMessage box;
    box.text = message;
    box.actions = {std::string(RETRY), std::string(OPEN_DIAGNOSTICS)};
    if (core::ascii_lower(core::trim_ascii(failure_category)) == SYMBOL_UNAVAILABLE_FAILURE ||
        contains(lowered, "unsupported dukascopy symbol")) {
        box.title = SYMBOL_NOT_AVAILABLE;
        box.informative_text = "Choose another supported symbol or select another available data source.";
        return box;
    }
    constexpr std::array<std::string_view, 5> AUTHENTICATION_WORDS{"authentication", "credential", "api key",
                                                                   "access token", "session expired"};
    const bool authentication = std::any_of(AUTHENTICATION_WORDS.begin(), AUTHENTICATION_WORDS.end(),
                                            [&lowered](std::string_view word) { return contains(lowered, word); });
    box.title = authentication ? PROVIDER_AUTHENTICATION_FAILED : DOWNLOAD_FAILED;
    box.informative_text =
        "Recovery: check provider authentication, network status, repository storage, then retry or open "
        "Diagnostics.";
    return box;
}

}  // namespace tav::providers
