// storage/HistoricalDataRequest.hpp
//
// The provider-neutral request of one historical download: which provider,
// which symbol (ours and the provider's spelling), which market and exchange,
// which kind of records, which range and, for candles, which timeframe. The
// download manager builds one per job; providers, the planner and the candle
// publication only read it.
//
// An immutable value compared field by field. Nothing is checked or
// normalised when it is built: enumeration fields carry a member or any text,
// and the range keeps whether its ends carry a zone (a naive end counts as UTC
// wherever it is ordered).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/MarketIdentifiers.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::storage {

class HistoricalDataRequest {
public:
    HistoricalDataRequest(std::string provider_id, std::string canonical_symbol_id, std::string provider_symbol,
                          MarketIdValue market_id, ExchangeIdValue exchange_id, RecordTypeValue data_type,
                          RecordTimestamp start_datetime, RecordTimestamp end_datetime, std::string timeframe = {},
                          std::optional<std::filesystem::path> destination = std::nullopt, MetadataMap options = {})
        : provider_id_(std::move(provider_id)),
          canonical_symbol_id_(std::move(canonical_symbol_id)),
          provider_symbol_(std::move(provider_symbol)),
          market_id_(std::move(market_id)),
          exchange_id_(std::move(exchange_id)),
          data_type_(std::move(data_type)),
          start_datetime_(start_datetime),
          end_datetime_(end_datetime),
          timeframe_(std::move(timeframe)),
          destination_(std::move(destination)),
          options_(std::move(options)) {}

    //! The provider that is to serve the request.
    [[nodiscard]] const std::string& provider_id() const noexcept { return provider_id_; }
    //! The simulator's own symbol; the library names the dataset by it.
    [[nodiscard]] const std::string& canonical_symbol_id() const noexcept { return canonical_symbol_id_; }
    //! The symbol as the provider spells it.
    [[nodiscard]] const std::string& provider_symbol() const noexcept { return provider_symbol_; }
    [[nodiscard]] const MarketIdValue& market_id() const noexcept { return market_id_; }
    [[nodiscard]] const ExchangeIdValue& exchange_id() const noexcept { return exchange_id_; }
    //! The record type wanted (ticks, candles).
    [[nodiscard]] const RecordTypeValue& data_type() const noexcept { return data_type_; }
    [[nodiscard]] RecordTimestamp start_datetime() const noexcept { return start_datetime_; }
    [[nodiscard]] RecordTimestamp end_datetime() const noexcept { return end_datetime_; }
    //! The candle timeframe as the request's producer spells it; empty by default.
    [[nodiscard]] const std::string& timeframe() const noexcept { return timeframe_; }
    //! Where the data should go; absent lets the receiver choose (the canonical file).
    [[nodiscard]] const std::optional<std::filesystem::path>& destination() const noexcept { return destination_; }
    //! Request-specific flags set by the manager and read by providers.
    [[nodiscard]] const MetadataMap& options() const noexcept { return options_; }

    //! A copy with another destination (the manager narrows requests this way).
    [[nodiscard]] HistoricalDataRequest with_destination(std::optional<std::filesystem::path> destination) const {
        HistoricalDataRequest copy = *this;
        copy.destination_ = std::move(destination);
        return copy;
    }

    bool operator==(const HistoricalDataRequest&) const = default;

private:
    std::string provider_id_;
    std::string canonical_symbol_id_;
    std::string provider_symbol_;
    MarketIdValue market_id_;
    ExchangeIdValue exchange_id_;
    RecordTypeValue data_type_;
    RecordTimestamp start_datetime_;
    RecordTimestamp end_datetime_;
    std::string timeframe_;
    std::optional<std::filesystem::path> destination_;
    MetadataMap options_;
};

}  // namespace tav::storage
