// providers/zerodha/InstrumentMasterRecord.hpp
//
// One broker instrument, the statistics of reading the broker's list, and an
// immutable snapshot of the whole list, with the JSON object forms the cache
// file stores.
//
// The file and its checksum use the canonical JSON text (sorted keys, no
// white space, ASCII escapes, shortest round-trip numbers), so one list always
// gives the same bytes and the same checksum whichever process wrote it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "core/UtcTime.hpp"
#include "instruments/TradingSession.hpp"
#include "providers/zerodha/InstrumentMetadata.hpp"

namespace tav::providers::zerodha {

inline constexpr int INSTRUMENT_MASTER_SCHEMA_VERSION = 1;

struct InstrumentMasterRecord {
    //! The broker's instrument token, held as text.
    std::string instrument_token;
    core::ExchangeId exchange_id = core::ExchangeId::NSE;
    std::string trading_symbol;
    std::string name{};
    std::string isin{};
    double tick_size = 0.05;
    double lot_size = 1.0;
    std::string segment{};
    core::InstrumentType instrument_type = core::InstrumentType::EQUITY;
    std::string series{};
    std::optional<instruments::Date> expiry{};
    std::optional<double> strike{};
    //! "CE" or "PE" for options.
    std::string option_type{};
    std::string underlying{};
    bool tradable = true;
    std::string status = "active";
    std::vector<std::string> aliases{};
    //! Every non-empty column of the source row, as read.
    InstrumentMetadata metadata{};

    //! The normalised trading symbol (normalize_symbol_id).
    [[nodiscard]] std::string canonical_symbol_id() const;
    //! Trading symbol, name, ISIN, exchange, segment, token, then the aliases; empty ones skipped.
    [[nodiscard]] std::vector<std::string> search_values() const;

    bool operator==(const InstrumentMasterRecord&) const = default;
};

//! Also known by its older name.
using IndianBrokerInstrument = InstrumentMasterRecord;

struct InstrumentMasterValidationStatistics {
    std::int64_t received = 0;
    std::int64_t accepted = 0;
    std::int64_t rejected = 0;
    std::int64_t duplicate_tokens = 0;
    std::int64_t duplicate_symbols = 0;
    std::int64_t unexpected_fields = 0;
    //! The first 100 row errors.
    std::vector<std::string> errors{};

    bool operator==(const InstrumentMasterValidationStatistics&) const = default;
};

struct InstrumentMasterSnapshot {
    std::string provider_id;
    std::string provider_version;
    core::UtcTime downloaded_at{};
    //! In the order of the broker's list.
    std::vector<InstrumentMasterRecord> records;
    std::string checksum;
    int schema_version = INSTRUMENT_MASTER_SCHEMA_VERSION;
    InstrumentMasterValidationStatistics validation{};
};

[[nodiscard]] core::Json instrument_master_record_to_dict(const InstrumentMasterRecord& record);
//! Throws core::ValueError "Instrument Master cache contains invalid required
//! metadata." for an empty token, symbol or an invalid segment, the field
//! parsers' errors, and core::KeyError for a non-Indian exchange.
[[nodiscard]] InstrumentMasterRecord instrument_master_record_from_dict(const core::Json& object);

[[nodiscard]] core::Json validation_statistics_to_dict(const InstrumentMasterValidationStatistics& statistics);
//! A missing count is 0; an unknown key throws core::ValueError.
[[nodiscard]] InstrumentMasterValidationStatistics validation_statistics_from_dict(const core::Json& object);

//! The cache file's object: schema, provider, time, count, checksum, validation, records.
[[nodiscard]] core::Json instrument_master_snapshot_to_dict(const InstrumentMasterSnapshot& snapshot);

//! The SHA-256 (lower-case hex) of the canonical text of the records' list of objects.
[[nodiscard]] std::string instrument_master_checksum(const std::vector<InstrumentMasterRecord>& records);

//! The canonical JSON text every file and checksum of the instrument master uses.
[[nodiscard]] std::string canonical_json(const core::Json& value);

//! Only the letters and digits of the text, lower case ("Bajaj-Auto" -> "bajajauto");
//! non-ASCII characters are kept as they are.
[[nodiscard]] std::string normalize_instrument_search(std::string_view value);

}  // namespace tav::providers::zerodha
