// providers/market_data_library/ManagerWindowText.cpp
#include "providers/market_data_library/ManagerWindowText.hpp"

#include <array>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/market_data_library.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::providers {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string iso_date(std::chrono::local_days day) { return core::format_iso_date(day); }

std::string iso_seconds(core::UtcTime instant) {
    char out[core::ISO_TEXT_CAPACITY];
    return {out, core::write_iso_utc(out, instant)};
}

//! The replay-zone text of an instant, else its ISO form to the second.
std::string zoned_text(const storage::TimeValue& value, core::UtcTime instant, std::string_view replay_zone) {
    std::string text = storage::replay_display_text(value, storage::ReplayZoneArg(replay_zone));
    return text.empty() ? iso_seconds(instant) : text;
}

}  // namespace

std::string market_display_name(std::string_view value) {
    const std::string key = core::ascii_lower(core::trim_ascii(value));
    if (key == "forex") return "Forex";
    if (key == "nse" || key == "bse") return "Indian Stocks";
    if (key == "indian_indices") return "Indian Indices";
    if (key == "futures") return "Futures";
    if (key == "us_stocks") return "US Stocks";
    if (key.empty() || key == "unknown") return "Unknown";
    return std::string(value);
}

std::string provider_display_name(std::string_view provider) {
    const std::string_view trimmed = core::trim_ascii(provider);
    const std::string key = core::ascii_lower(trimmed);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> NAMES{{
        {"dukascopy", "Dukascopy"},
        {"yahoo_finance", "Yahoo Finance"},
        {"yahoo_finance_csv", "Yahoo Finance CSV"},
        {"zerodha", "Zerodha Kite Connect"},
        {"indian_market", "Indian Market Provider"},
        {"histdata", "HistData"},
        {"csv", "CSV file"},
        {"manual_import", "Manual import"},
        {"import", "Import"},
        {"local file", "Local file"},
    }};
    for (const auto& [id, name] : NAMES) {
        if (key == id) return std::string(name);
    }
    return trimmed.empty() ? std::string("Unknown") : std::string(trimmed);
}

std::string exchange_display_name(std::string_view exchange) {
    const std::string key = core::ascii_lower(core::trim_ascii(exchange));
    if (key.empty()) return "Unknown";
    if (const auto id = core::try_parse_enum<core::ExchangeId>(key)) {
        return instruments::exchange_label(*id);
    }
    return std::string(exchange);
}

std::string status_text(std::string_view status) {
    std::string text(status);
    for (char& c : text) {
        if (c == '_') c = ' ';
    }
    text = std::string(core::trim_ascii(text));
    if (text.empty()) {
        return "Unknown";
    }
    bool word_start = true;
    for (char& c : text) {
        if (is_letter(c)) {
            c = word_start ? core::ascii_upper(c) : core::ascii_lower(c);
            word_start = false;
        } else {
            word_start = true;
        }
    }
    return text;
}

std::string date_text(const std::optional<storage::RecordTimestamp>& value, std::string_view replay_zone,
                      bool date_only) {
    if (!value) {
        return "Never";
    }
    if (date_only) {
        return iso_date(std::chrono::floor<std::chrono::days>(value->wall_clock()));
    }
    const storage::TimeValue time = value->is_aware() ? storage::TimeValue(value->utc())
                                                      : storage::TimeValue(value->wall_clock());
    return zoned_text(time, value->utc(), replay_zone);
}

std::string date_text(std::string_view value, std::string_view replay_zone, bool date_only) {
    const std::string_view trimmed = core::trim_ascii(value);
    if (trimmed.empty() || trimmed == "Never") {
        return "Never";
    }
    const auto parsed = core::parse_iso_datetime(trimmed);
    if (!parsed) {
        return std::string(value);
    }
    if (date_only) {
        return iso_date(parsed->day);
    }
    const storage::TimeValue time = parsed->utc_offset ? storage::TimeValue(parsed->utc_us())
                                                       : storage::TimeValue(parsed->local_us());
    return zoned_text(time, parsed->utc_us(), replay_zone);
}

std::string read_only_storage_text(std::string_view validation_message) {
    if (validation_message.empty()) {
        return {};
    }
    if (validation_message == storage::WORKSPACE_DISK_FULL_MESSAGE) {
        return "The disk that holds the workspace is full: the library is shown as it is, but downloads, imports "
               "and new symbols wait until space is freed on it.";
    }
    return "The workspace cannot be written (" + std::string(validation_message) +
           "): the library is shown as it is, but downloads, imports and new symbols wait until it can.";
}

std::string market_for_symbol(std::string_view symbol) { return storage::canonical_market_display_name(symbol); }

std::string market_for_symbol(std::string_view symbol, const std::vector<storage::MarketDatasetInfo>& library) {
    for (const storage::MarketDatasetInfo& dataset : library) {
        if (dataset.symbol == symbol &&
            storage::canonical_market_id_for_dataset(dataset.symbol, dataset.provider, dataset.market_id) != "unknown") {
            return storage::replay_dataset_market_name(dataset);
        }
    }
    return market_for_symbol(symbol);
}

std::optional<core::ExchangeId> recorded_exchange_for_symbol(std::string_view symbol,
                                                             const std::vector<storage::MarketDatasetInfo>& library) {
    for (const storage::MarketDatasetInfo& dataset : library) {
        if (dataset.symbol != symbol) continue;
        const auto id = core::try_parse_enum<core::ExchangeId>(core::ascii_lower(core::trim_ascii(dataset.exchange_id)));
        if (id && *id != core::ExchangeId::UNKNOWN) return id;
    }
    return std::nullopt;
}

core::MarketId market_id_for_market_name(std::string_view market_name) {
    if (market_name == "Forex") return core::MarketId::FOREX;
    if (market_name == "Indian Stocks") return core::MarketId::NSE;
    if (market_name == "Indian Indices") return core::MarketId::INDIAN_INDICES;
    if (market_name == "Futures") return core::MarketId::FUTURES;
    if (market_name == "US Stocks") return core::MarketId::US_STOCKS;
    return core::MarketId::UNKNOWN;
}

core::ExchangeId exchange_id_for_market_name(std::string_view market_name) {
    if (market_name == "Forex") return core::ExchangeId::FOREX_VIRTUAL;
    if (market_name == "Indian Stocks" || market_name == "Indian Indices" || market_name == "Futures") {
        return core::ExchangeId::NSE;
    }
    if (market_name == "US Stocks") return core::ExchangeId::NYSE;
    return core::ExchangeId::UNKNOWN;
}

}  // namespace tav::providers
