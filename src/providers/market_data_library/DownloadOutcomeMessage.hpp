// providers/market_data_library/DownloadOutcomeMessage.hpp
//
// The boxes a download ends with, without widgets: the partial-completion
// warning with its counts of trading-hour files, and the failure box whose
// title says whether the provider's authentication, the symbol or the
// download itself failed. Cancelled and completed downloads show no box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"

namespace tav::providers {

inline constexpr std::string_view DOWNLOAD_PARTIALLY_COMPLETED = "Download Partially Completed";
inline constexpr std::string_view DOWNLOAD_FAILED = "Download Failed";
inline constexpr std::string_view PROVIDER_AUTHENTICATION_FAILED = "Provider Authentication Failed";
inline constexpr std::string_view SYMBOL_NOT_AVAILABLE = "Symbol Not Available";
//! The failure category a provider gives a symbol it does not offer.
inline constexpr std::string_view SYMBOL_UNAVAILABLE_FAILURE = "symbol_unavailable";

struct DownloadOutcomeMessage {
    std::string title;
    std::string text;
    std::string informative_text;
    //! The action buttons, in order; the box also has OK (partial) or Cancel (failure).
    std::vector<std::string> actions;
    bool operator==(const DownloadOutcomeMessage&) const = default;
};

//! From the acquisition metrics' requested_required_hours and
//! unresolved_required_hours: "{symbol} partially completed: {acquired} /
//! {expected} expected trading-hour files acquired." when both are non-zero,
//! else "{symbol} is not fully complete."; the informative text names the
//! files not retrieved, then says the valid data was kept.
[[nodiscard]] DownloadOutcomeMessage download_partial_message(std::string_view symbol, const core::Json& metrics);

//! The failure box of a worker's `message`. "Symbol Not Available" when the
//! failure's category is "symbol_unavailable" or the text names an
//! unsupported Dukascopy symbol; "Provider Authentication Failed" when the
//! text speaks of authentication, credentials, an API key, an access token
//! or an expired session (any case); else "Download Failed".
[[nodiscard]] DownloadOutcomeMessage download_failure_message(std::string_view message,
                                                              std::string_view failure_category = {});

}  // namespace tav::providers
