// providers/data_providers/DataProviderMetadata.hpp
//
// The declarative vocabulary of the first-generation provider layer: stable
// provider ids (imports stamp them on their data), provider kinds, the nine
// capability flags and the descriptive record of a provider. These types are
// the first-generation layer's own; the provider framework's capability types
// of the same names are different types and are never mixed with these.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/MarketIdentifiers.hpp"

namespace tav::providers::data_providers {

enum class ProviderId {
    DUKASCOPY,
    CSV,
    TRUEDATA,
    GDFL,
    ZERODHA,
    UPSTOX,
    ANGEL,
    FYERS,
    SHOONYA,
    MANUAL_IMPORT,
    UNKNOWN,
};

enum class ProviderType { HISTORICAL_DOWNLOAD, FILE_IMPORT, STREAMING_API, BROKER_API, MANUAL, UNKNOWN };

//! Declarative only: nothing branches on these flags.
enum class ProviderCapability {
    HISTORICAL_DOWNLOAD,
    CSV_IMPORT,
    STREAMING,
    TICK_DATA,
    CANDLE_DATA,
    CORPORATE_ACTIONS,
    LEVEL_2_DATA,
    AUTHENTICATION_REQUIRED,
    REPLAY_READY,
};

}  // namespace tav::providers::data_providers

namespace tav::core {

template <>
struct EnumText<providers::data_providers::ProviderId> {
    using E = providers::data_providers::ProviderId;
    static constexpr std::string_view TYPE_NAME = "ProviderId";
    static constexpr std::array<std::pair<E, std::string_view>, 11> VALUES{{
        {E::DUKASCOPY, "dukascopy"},
        {E::CSV, "csv"},
        {E::TRUEDATA, "truedata"},
        {E::GDFL, "gdfl"},
        {E::ZERODHA, "zerodha"},
        {E::UPSTOX, "upstox"},
        {E::ANGEL, "angel"},
        {E::FYERS, "fyers"},
        {E::SHOONYA, "shoonya"},
        {E::MANUAL_IMPORT, "manual_import"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::data_providers::ProviderType> {
    using E = providers::data_providers::ProviderType;
    static constexpr std::string_view TYPE_NAME = "ProviderType";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES{{
        {E::HISTORICAL_DOWNLOAD, "historical_download"},
        {E::FILE_IMPORT, "file_import"},
        {E::STREAMING_API, "streaming_api"},
        {E::BROKER_API, "broker_api"},
        {E::MANUAL, "manual"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::data_providers::ProviderCapability> {
    using E = providers::data_providers::ProviderCapability;
    static constexpr std::string_view TYPE_NAME = "ProviderCapability";
    static constexpr std::array<std::pair<E, std::string_view>, 9> VALUES{{
        {E::HISTORICAL_DOWNLOAD, "historical_download"},
        {E::CSV_IMPORT, "csv_import"},
        {E::STREAMING, "streaming"},
        {E::TICK_DATA, "tick_data"},
        {E::CANDLE_DATA, "candle_data"},
        {E::CORPORATE_ACTIONS, "corporate_actions"},
        {E::LEVEL_2_DATA, "level_2_data"},
        {E::AUTHENTICATION_REQUIRED, "authentication_required"},
        {E::REPLAY_READY, "replay_ready"},
    }};
};

}  // namespace tav::core

namespace tav::providers::data_providers {

//! The set of flags a provider declares.
struct ProviderCapabilities {
    std::set<ProviderCapability> supported;

    [[nodiscard]] bool supports(ProviderCapability capability) const { return supported.contains(capability); }
    //! A text that is no flag value answers false.
    [[nodiscard]] bool supports(std::string_view capability) const {
        const auto member = core::try_parse_enum<ProviderCapability>(capability);
        return member.has_value() && supports(*member);
    }

    bool operator==(const ProviderCapabilities&) const = default;
};

struct DataProviderMetadata {
    ProviderId provider_id = ProviderId::UNKNOWN;
    std::string display_name;
    std::string description;
    std::string website;
    ProviderType provider_type = ProviderType::UNKNOWN;
    ProviderCapabilities capabilities;
    bool supports_download = false;
    bool supports_import = false;
    bool supports_streaming = false;
    bool supports_authentication = false;
    std::vector<core::MarketId> supported_markets;
    std::vector<core::ExchangeId> supported_exchanges;
    std::vector<core::InstrumentType> supported_instrument_types;
    std::vector<std::string> supported_resolutions;
    std::map<std::string, std::string> metadata;

    bool operator==(const DataProviderMetadata&) const = default;
};

}  // namespace tav::providers::data_providers
