// providers/market_data_library/ProviderManagerRules.cpp
#include "providers/market_data_library/ProviderManagerRules.hpp"

#include <algorithm>
#include <vector>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "storage/TimeValue.hpp"

namespace tav::providers {
namespace {

bool truthy(const storage::MetadataMap& map, std::string_view key) {
    const auto found = map.find(key);
    if (found == map.end()) {
        return false;
    }
    const core::Json& value = found->second;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get<std::string>().empty();
    return !value.is_null() && !value.empty();
}

std::string count_text(std::int64_t count) { return core::group_thousands(std::to_string(count)); }

std::int64_t integer_of(const core::Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number()) return static_cast<std::int64_t>(value.get<double>());
    return 0;
}

std::string master_state_label(const storage::MetadataMap& status) {
    std::string state = metadata_text(status, "state");
    if (state.empty()) {
        state = "missing";
    }
    if (state == "fresh") return "Fresh";
    if (state == "stale") return "Stale - Refresh Available";
    if (state == "missing") return "Missing - Refresh Available";
    if (state == "corrupted") return "Cache Corrupted - Refresh Available";
    if (state == "version_mismatch") return "Version Mismatch - Refresh Available";
    if (state == "provider_mismatch") return "Provider Mismatch - Refresh Available";
    if (state == "refreshing") return "Refreshing...";
    if (state == "refresh_failed") {
        return truthy(status, "using_cached_data") ? "Refresh Failed - Using Cached Data" : "Refresh Failed";
    }
    return status_text(state);
}

}  // namespace

std::string metadata_text(const storage::MetadataMap& map, std::string_view key) {
    const auto found = map.find(key);
    if (found == map.end() || found->second.is_null()) {
        return {};
    }
    return found->second.is_string() ? found->second.get<std::string>() : found->second.dump();
}

bool metadata_flag(const storage::MetadataMap& map, std::string_view key) {
    const auto found = map.find(key);
    return found != map.end() && found->second.is_boolean() && found->second.get<bool>();
}

std::string provider_authentication_status(const AuthenticationTypeValue& authentication_type,
                                           ProviderSessionState state) {
    if (core::ascii_lower(core::trim_ascii(authentication_type.text())) == "public") {
        return "Not Required";
    }
    switch (state) {
        case ProviderSessionState::CREDENTIALS_AVAILABLE: return "Credentials Saved";
        case ProviderSessionState::AUTHENTICATING:
        case ProviderSessionState::SESSION_INVALID:
        case ProviderSessionState::AUTHENTICATION_FAILED: return "Authentication Required";
        case ProviderSessionState::AUTHENTICATED: return "Authenticated";
        case ProviderSessionState::SESSION_EXPIRED: return "Session Expired";
        case ProviderSessionState::LOGGED_OUT: return "Disconnected";
        case ProviderSessionState::UNAUTHENTICATED: break;
    }
    return "Not Configured";
}

std::string instrument_master_display(const storage::MetadataMap& status, bool refreshing,
                                      storage::ReplayZoneArg local_zone) {
    if (refreshing) {
        return "Refreshing...";
    }
    if (status.empty()) {
        return "Not Applicable";
    }
    const auto count = status.find("record_count");
    const std::int64_t records = count == status.end() ? 0 : integer_of(count->second);
    std::string updated = "Never";
    const std::string last_updated = metadata_text(status, "last_updated");
    if (!last_updated.empty() && storage::canonical_utc_datetime(storage::TimeValue(last_updated))) {
        updated = storage::replay_display_text(storage::TimeValue(last_updated), local_zone);
    }
    return master_state_label(status) + " | " + count_text(records) + " records | " + updated;
}

storage::MetadataMap instrument_master_status_of(const HistoricalDataProvider* provider) noexcept {
    try {
        if (const auto* master = provider != nullptr ? offered<InstrumentMasterOperations>(*provider) : nullptr) {
            return master->instrument_master_status();
        }
    } catch (...) {
        // A status that cannot be read shows as no status.
    }
    return {};
}

bool offers_instrument_master_refresh(const HistoricalDataProvider* provider) noexcept {
    return provider != nullptr && offered<InstrumentMasterOperations>(*provider) != nullptr;
}

std::string capabilities_text(const ProviderDescriptor& descriptor) {
    std::vector<std::string> names;
    for (const ProviderCapability capability : descriptor.capabilities.supported) {
        std::string name(core::enum_text(capability));
        std::replace(name.begin(), name.end(), '_', ' ');
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 6; ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    if (names.size() > 6) {
        text += "...";
    }
    return text;
}

ProviderTableRow provider_table_row(const ProviderDescriptor& descriptor, ProviderSessionState state,
                                    const storage::MetadataMap& instrument_master_status,
                                    bool instrument_master_refreshing, storage::ReplayZoneArg local_zone) {
    // NSE and BSE are both "Indian Stocks": each market name once, in the descriptor's order.
    std::string markets;
    std::vector<std::string> named;
    for (const auto& market : descriptor.supported_markets) {
        std::string name = market_display_name(market.text());
        if (std::find(named.begin(), named.end(), name) != named.end()) continue;
        if (!markets.empty()) markets += ", ";
        markets += name;
        named.push_back(std::move(name));
    }
    // The backend the provider reports. Its "reuse" note names the code path it goes
    // through, which tells a user nothing, so it is not shown.
    std::string diagnostics = metadata_text(descriptor.metadata, "backend");
    if (diagnostics.empty()) diagnostics = metadata_text(descriptor.capabilities.metadata, "backend");
    if (diagnostics.empty()) diagnostics = "No diagnostics reported";
    return ProviderTableRow{
        descriptor.display_name,
        status_text(descriptor.status.text()),
        capabilities_text(descriptor),
        markets.empty() ? std::string("Unknown") : markets,
        status_text(descriptor.authentication_type.text()),
        provider_authentication_status(descriptor.authentication_type, state),
        instrument_master_display(instrument_master_status, instrument_master_refreshing, local_zone),
        descriptor.version,
        diagnostics,
    };
}

ProviderActionRules provider_action_rules(const ProviderDescriptor* selected, bool offers_refresh,
                                          bool refresh_running) {
    ProviderActionRules rules;
    if (selected == nullptr) {
        return rules;
    }
    rules.session_actions_visible = core::ascii_lower(selected->authentication_type.text()) != "public";
    rules.refresh_master_visible = offers_refresh;
    rules.refresh_master_enabled = offers_refresh && !refresh_running;
    rules.notice = metadata_text(selected->metadata, "notice");
    rules.notice_visible =
        !rules.notice.empty() && core::ascii_lower(metadata_text(selected->metadata, "maturity")) == "experimental";
    return rules;
}

std::int64_t snapshot_record_count(const core::Json& snapshot) {
    if (!snapshot.is_object()) {
        return 0;
    }
    if (const auto count = snapshot.find("record_count"); count != snapshot.end()) {
        return integer_of(*count);
    }
    if (const auto records = snapshot.find("records"); records != snapshot.end() && records->is_array()) {
        return static_cast<std::int64_t>(records->size());
    }
    return 0;
}

InstrumentMasterRefreshMessage instrument_master_refresh_message(const std::optional<core::Json>& snapshot,
                                                                 std::string_view error) {
    using Kind = InstrumentMasterRefreshMessage::Kind;
    if (!error.empty()) {
        return {Kind::WARNING, "Instrument Master Refresh Failed", std::string(error), false};
    }
    const core::Json empty = core::Json::object();
    const core::Json& held = snapshot && snapshot->is_object() ? *snapshot : empty;
    const auto metadata = held.find("metadata");
    if (metadata != held.end() && metadata->is_object()) {
        const auto succeeded = metadata->find("refresh_succeeded");
        if (succeeded != metadata->end() && succeeded->is_boolean() && !succeeded->get<bool>()) {
            return {Kind::WARNING, "Instrument Master Refresh",
                    "Dukascopy instrument list could not be refreshed. Tavrello is using the last available "
                    "provider catalog.",
                    true};
        }
    }
    return {Kind::INFORMATION, "Instrument Master",
            "Instrument Master refreshed successfully.\n\n" + count_text(snapshot_record_count(held)) +
                " records available.",
            true};
}

}  // namespace tav::providers
