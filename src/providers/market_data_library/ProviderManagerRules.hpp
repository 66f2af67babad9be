// providers/market_data_library/ProviderManagerRules.hpp
//
// What the Provider Manager tab shows: the nine texts of a provider's table
// row, the Health and Instrument Master texts, which toolbar buttons the
// selected provider gets, and the message an instrument-master refresh ends
// with. Qt-free, so the rules are tested without widgets; the tab only puts
// these texts into its widgets.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::providers {

class HistoricalDataProvider;

inline constexpr std::size_t PROVIDER_TABLE_COLUMN_COUNT = 9;
inline constexpr std::array<std::string_view, PROVIDER_TABLE_COLUMN_COUNT> PROVIDER_TABLE_HEADERS{
    "Provider Name", "Status", "Capabilities", "Supported Markets", "Authentication",
    "Health",        "Instrument Master", "Version", "Diagnostics"};

using ProviderTableRow = std::array<std::string, PROVIDER_TABLE_COLUMN_COUNT>;

//! A metadata value as text: strings as they are, other values in JSON form, "" for null or missing.
[[nodiscard]] std::string metadata_text(const storage::MetadataMap& map, std::string_view key);
//! True only for a boolean true.
[[nodiscard]] bool metadata_flag(const storage::MetadataMap& map, std::string_view key);

//! "Not Required" for a public provider, else the text of the store's session state.
[[nodiscard]] std::string provider_authentication_status(const AuthenticationTypeValue& authentication_type,
                                                         ProviderSessionState state);

//! "Refreshing..." while a refresh runs; "Not Applicable" for an empty status;
//! else "{label} | {count} records | {updated}", the update shown in `local_zone`
//! as "%Y-%m-%d %H:%M" ("Never" when it is not a date-time).
[[nodiscard]] std::string instrument_master_display(const storage::MetadataMap& status, bool refreshing,
                                                    storage::ReplayZoneArg local_zone);

//! The provider's instrument-master status; empty when it keeps none or asking fails.
[[nodiscard]] storage::MetadataMap instrument_master_status_of(const HistoricalDataProvider* provider) noexcept;

//! Whether the provider offers an instrument-master refresh.
[[nodiscard]] bool offers_instrument_master_refresh(const HistoricalDataProvider* provider) noexcept;

//! Supported capabilities with underscores as blanks, sorted; the first six, then "...".
[[nodiscard]] std::string capabilities_text(const ProviderDescriptor& descriptor);

//! The row of one registered provider.
[[nodiscard]] ProviderTableRow provider_table_row(const ProviderDescriptor& descriptor, ProviderSessionState state,
                                                  const storage::MetadataMap& instrument_master_status,
                                                  bool instrument_master_refreshing,
                                                  storage::ReplayZoneArg local_zone);

//! The toolbar of the tab for the selected provider (none selected: everything hidden).
struct ProviderActionRules {
    //! Connect, Logout and Forget Credentials.
    bool session_actions_visible = false;
    bool refresh_master_visible = false;
    bool refresh_master_enabled = false;
    std::string notice;
    bool notice_visible = false;

    bool operator==(const ProviderActionRules&) const = default;
};

[[nodiscard]] ProviderActionRules provider_action_rules(const ProviderDescriptor* selected, bool offers_refresh,
                                                        bool refresh_running);

//! The box an instrument-master refresh ends with.
struct InstrumentMasterRefreshMessage {
    enum class Kind { INFORMATION, WARNING };
    Kind kind = Kind::INFORMATION;
    std::string title;
    std::string text;
    //! The library refresh follows the box.
    bool refresh_library = false;

    bool operator==(const InstrumentMasterRefreshMessage&) const = default;
};

//! The records a snapshot holds: its `record_count`, else the size of its `records`.
[[nodiscard]] std::int64_t snapshot_record_count(const core::Json& snapshot);

[[nodiscard]] InstrumentMasterRefreshMessage instrument_master_refresh_message(
    const std::optional<core::Json>& snapshot, std::string_view error);

}  // namespace tav::providers
