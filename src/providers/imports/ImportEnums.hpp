// providers/imports/ImportEnums.hpp
//
// The text-valued enumerations of the import engine. Each member has one fixed
// lower-case text; only that text is stored or exchanged. Fields typed "member
// or text" use core::EnumOrText, which compares by text.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::providers::imports {

//! The kind of source an import reads. The six export kinds are identifiers
//! that options and profiles may carry; no adapter reads them.
enum class ImportFormat {
    CSV,
    ZIP,
    FOLDER,
    MT4_EXPORT,
    MT5_EXPORT,
    TRADINGVIEW_EXPORT,
    TRUEDATA_EXPORT,
    GLOBAL_DATA_FEEDS_EXPORT,
    BROKER_EXPORT,
    UNKNOWN,
};

//! The lifecycle of one import session.
enum class ImportSessionStatus { PENDING, DETECTING_FORMAT, PREVIEWING, ACQUIRING, COMPLETED, CANCELLED, FAILED };

//! How the timestamps of a source are read. Only UNKNOWN means "nothing decided".
enum class ImportTimezoneMode { UTC, EXCHANGE_TIME, LOCAL_TIME, PROVIDER_TIME, AUTO, UNKNOWN };

//! The meaning a source column can be given.
enum class ImportColumnRole {
    TIMESTAMP,
    BID,
    ASK,
    OPEN,
    HIGH,
    LOW,
    CLOSE,
    VOLUME,
    SPREAD,
    TICK_VOLUME,
    LAST,
    SYMBOL,
    EXCHANGE,
    MARKET,
    OPEN_INTEREST,
    ADJUSTED_CLOSE,
    DIVIDENDS,
    STOCK_SPLITS,
    CUSTOM,
};

//! The layout of the rows of a source.
enum class ImportDataShape {
    OHLC,
    OHLCV,
    TICK_BID_ASK,
    TICK_LAST,
    DAILY_BARS,
    INTRADAY_BARS,
    MULTI_SYMBOL_OHLCV,
    MULTI_SYMBOL_TICKS,
    UNKNOWN,
};

//! The classification every import error carries.
enum class ImportErrorCategory {
    FILE_UNREADABLE,
    ENCODING_UNSUPPORTED,
    DELIMITER_UNKNOWN,
    HEADER_NOT_FOUND,
    FORMAT_UNRECOGNIZED,
    MAPPING_REQUIRED,
    TIMESTAMP_AMBIGUOUS,
    TIMESTAMP_INVALID,
    TIMEZONE_REQUIRED,
    METADATA_REQUIRED,
    INVALID_OHLC,
    CONFLICTING_DUPLICATE,
    VALIDATION_FAILED,
    PUBLICATION_FAILED,
    CANCELLED,
};

//! How a profile prefers to resolve the canonical symbol (recorded, not branched on).
enum class SymbolResolutionStrategy { PROVIDER_MAPPING, ALIAS, IMPORTED_SYMBOL, USER_SELECTED };

//! The roles a complete mapping of `shape` must contain, timestamp first.
[[nodiscard]] std::span<const ImportColumnRole> required_roles(ImportDataShape shape) noexcept;

}  // namespace tav::providers::imports

namespace tav::core {

template <>
struct EnumText<providers::imports::ImportFormat> {
    using E = providers::imports::ImportFormat;
    static constexpr std::string_view TYPE_NAME = "ImportFormat";
    static constexpr std::array<std::pair<E, std::string_view>, 10> VALUES{{
        {E::CSV, "csv"},
        {E::ZIP, "zip"},
        {E::FOLDER, "folder"},
        {E::MT4_EXPORT, "mt4_export"},
        {E::MT5_EXPORT, "mt5_export"},
        {E::TRADINGVIEW_EXPORT, "tradingview_export"},
        {E::TRUEDATA_EXPORT, "truedata_export"},
        {E::GLOBAL_DATA_FEEDS_EXPORT, "global_data_feeds_export"},
        {E::BROKER_EXPORT, "broker_export"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::imports::ImportSessionStatus> {
    using E = providers::imports::ImportSessionStatus;
    static constexpr std::string_view TYPE_NAME = "ImportSessionStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 7> VALUES{{
        {E::PENDING, "pending"},
        {E::DETECTING_FORMAT, "detecting_format"},
        {E::PREVIEWING, "previewing"},
        {E::ACQUIRING, "acquiring"},
        {E::COMPLETED, "completed"},
        {E::CANCELLED, "cancelled"},
        {E::FAILED, "failed"},
    }};
};

template <>
struct EnumText<providers::imports::ImportTimezoneMode> {
    using E = providers::imports::ImportTimezoneMode;
    static constexpr std::string_view TYPE_NAME = "ImportTimezoneMode";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES{{
        {E::UTC, "utc"},
        {E::EXCHANGE_TIME, "exchange_time"},
        {E::LOCAL_TIME, "local_time"},
        {E::PROVIDER_TIME, "provider_time"},
        {E::AUTO, "auto"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::imports::ImportColumnRole> {
    using E = providers::imports::ImportColumnRole;
    static constexpr std::string_view TYPE_NAME = "ImportColumnRole";
    static constexpr std::array<std::pair<E, std::string_view>, 19> VALUES{{
        {E::TIMESTAMP, "timestamp"},
        {E::BID, "bid"},
        {E::ASK, "ask"},
        {E::OPEN, "open"},
        {E::HIGH, "high"},
        {E::LOW, "low"},
        {E::CLOSE, "close"},
        {E::VOLUME, "volume"},
        {E::SPREAD, "spread"},
        {E::TICK_VOLUME, "tick_volume"},
        {E::LAST, "last"},
        {E::SYMBOL, "symbol"},
        {E::EXCHANGE, "exchange"},
        {E::MARKET, "market"},
        {E::OPEN_INTEREST, "open_interest"},
        {E::ADJUSTED_CLOSE, "adjusted_close"},
        {E::DIVIDENDS, "dividends"},
        {E::STOCK_SPLITS, "stock_splits"},
        {E::CUSTOM, "custom"},
    }};
};

template <>
struct EnumText<providers::imports::ImportDataShape> {
    using E = providers::imports::ImportDataShape;
    static constexpr std::string_view TYPE_NAME = "ImportDataShape";
    static constexpr std::array<std::pair<E, std::string_view>, 9> VALUES{{
        {E::OHLC, "ohlc"},
        {E::OHLCV, "ohlcv"},
        {E::TICK_BID_ASK, "tick_bid_ask"},
        {E::TICK_LAST, "tick_last"},
        {E::DAILY_BARS, "daily_bars"},
        {E::INTRADAY_BARS, "intraday_bars"},
        {E::MULTI_SYMBOL_OHLCV, "multi_symbol_ohlcv"},
        {E::MULTI_SYMBOL_TICKS, "multi_symbol_ticks"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::imports::ImportErrorCategory> {
    using E = providers::imports::ImportErrorCategory;
    static constexpr std::string_view TYPE_NAME = "ImportErrorCategory";
    static constexpr std::array<std::pair<E, std::string_view>, 15> VALUES{{
        {E::FILE_UNREADABLE, "file_unreadable"},
        {E::ENCODING_UNSUPPORTED, "encoding_unsupported"},
        {E::DELIMITER_UNKNOWN, "delimiter_unknown"},
        {E::HEADER_NOT_FOUND, "header_not_found"},
        {E::FORMAT_UNRECOGNIZED, "format_unrecognized"},
        {E::MAPPING_REQUIRED, "mapping_required"},
        {E::TIMESTAMP_AMBIGUOUS, "timestamp_ambiguous"},
        {E::TIMESTAMP_INVALID, "timestamp_invalid"},
        {E::TIMEZONE_REQUIRED, "timezone_required"},
        {E::METADATA_REQUIRED, "metadata_required"},
        {E::INVALID_OHLC, "invalid_ohlc"},
        {E::CONFLICTING_DUPLICATE, "conflicting_duplicate"},
        {E::VALIDATION_FAILED, "validation_failed"},
        {E::PUBLICATION_FAILED, "publication_failed"},
        {E::CANCELLED, "cancelled"},
    }};
};

template <>
struct EnumText<providers::imports::SymbolResolutionStrategy> {
    using E = providers::imports::SymbolResolutionStrategy;
    static constexpr std::string_view TYPE_NAME = "SymbolResolutionStrategy";
    static constexpr std::array<std::pair<E, std::string_view>, 4> VALUES{{
        {E::PROVIDER_MAPPING, "provider_mapping"},
        {E::ALIAS, "alias"},
        {E::IMPORTED_SYMBOL, "imported_symbol"},
        {E::USER_SELECTED, "user_selected"},
    }};
};

}  // namespace tav::core
