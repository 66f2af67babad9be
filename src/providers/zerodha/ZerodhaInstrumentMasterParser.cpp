// providers/zerodha/ZerodhaInstrumentMasterParser.cpp

#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory_resource>
#include <string>
#include <unordered_set>

#include "core/AsciiText.hpp"
#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "providers/provider_sdk/AnswerRanges.hpp"

namespace tav::providers::zerodha {

namespace {

constexpr std::size_t MAX_ERROR_TEXTS = 100;

constexpr std::array<std::string_view, 20> KNOWN_FIELDS{
    "isin",       "name",       "expiry",         "series",         "status",          "strike",
    "aliases",    "segment",    "exchange",       "lot_size",       "tradable",        "tick_size",
    "last_price", "underlying", "option_type",    "tradingsymbol",  "exchange_token",  "trading_symbol",
    "instrument_type", "instrument_token",
};

std::string trimmed(std::string_view value) { return std::string(core::trim_ascii(value)); }

//! Reads 1-2 digit day and month and a 4-digit year joined by `separator`,
//! in the order the pattern gives; nothing unless it names a real date.
std::optional<instruments::Date> read_date(std::string_view text, char separator, bool year_first) {
    std::array<int, 3> parts{};
    std::array<int, 3> digits{};
    std::size_t part = 0;
    for (const char c : text) {
        if (c == separator) {
            if (++part > 2) {
                return std::nullopt;
            }
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            if (++digits[part] > 4) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    const std::size_t year_at = year_first ? 0 : 2;
    const std::size_t month_at = 1;
    const std::size_t day_at = year_first ? 2 : 0;
    if (part != 2 || digits[year_at] != 4 || digits[month_at] < 1 || digits[month_at] > 2 || digits[day_at] < 1 ||
        digits[day_at] > 2) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{parts[year_at]},
                                           std::chrono::month{static_cast<unsigned>(parts[month_at])},
                                           std::chrono::day{static_cast<unsigned>(parts[day_at])}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return instruments::Date{date};
}

//! Column positions by name; a repeated name keeps its last column.
class Columns {
public:
    explicit Columns(const core::CsvReader& header) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            positions_[std::string(header[i])] = i;
        }
    }

    [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const {
        const auto it = positions_.find(name);
        return it == positions_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    [[nodiscard]] const std::map<std::string, std::size_t, std::less<>>& positions() const noexcept {
        return positions_;
    }

private:
    std::map<std::string, std::size_t, std::less<>> positions_;
};

}  // namespace

core::ExchangeId normalize_zerodha_exchange(std::string_view value) {
    const std::string code = core::ascii_upper(core::trim_ascii(value));
    if (code == "BSE" || code == "BFO") {
        return core::ExchangeId::BSE;
    }
    if (code == "NSE" || code == "NFO" || code == "CDS") {
        return core::ExchangeId::NSE;
    }
    return core::ExchangeId::UNKNOWN;
}

core::InstrumentType zerodha_instrument_type(std::string_view value) {
    const std::string type = core::ascii_upper(core::trim_ascii(value));
    const auto contains = [&type](std::string_view part) { return type.find(part) != std::string::npos; };
    if (contains("ETF")) {
        return core::InstrumentType::ETF;
    }
    if (type == "CE" || type == "PE" || contains("OPT")) {  // OPTION and OPTIONS contain OPT
        return core::InstrumentType::OPTION;
    }
    if (contains("FUT")) {
        return core::InstrumentType::FUTURE;
    }
    if (contains("INDEX")) {
        return core::InstrumentType::INDEX;
    }
    return core::InstrumentType::EQUITY;
}

double parse_required_positive_float(std::string_view value, std::string_view label) {
    const auto number = core::parse_double(value);
    // Tick sizes and lot sizes alike: a size above the largest price is no real one.
    if (!number || !(*number > 0.0) || !answer_price_in_range(*number)) {
        throw core::ValueError("invalid " + std::string(label));
    }
    return *number;
}

std::optional<double> parse_optional_float(std::string_view value, std::string_view label) {
    if (value.empty()) {
        return std::nullopt;
    }
    const auto number = core::parse_double(value);
    if (!number || !answer_price_in_range(*number)) {
        throw core::ValueError("malformed " + std::string(label));
    }
    return *number;
}

std::optional<instruments::Date> parse_optional_date(std::string_view value, std::string_view label) {
    if (value.empty()) {
        return std::nullopt;
    }
    const std::string_view text = core::trim_ascii(value);
    for (const auto& [separator, year_first] : {std::pair{'-', true}, std::pair{'-', false}, std::pair{'/', false}}) {
        if (const auto date = read_date(text, separator, year_first)) {
            return date;
        }
    }
    throw core::ValueError("malformed " + std::string(label));
}

bool parse_bool(std::string_view value, bool fallback) {
    if (value.empty()) {
        return fallback;
    }
    const std::string text = core::ascii_lower(core::trim_ascii(value));
    for (const std::string_view yes : {"1", "y", "yes", "true", "active", "tradable"}) {
        if (text == yes) {
            return true;
        }
    }
    for (const std::string_view no : {"0", "n", "no", "false", "disabled", "inactive"}) {
        if (text == no) {
            return false;
        }
    }
    return fallback;
}

bool segment_is_valid(std::string_view value) noexcept {
    const std::string_view text = core::trim_ascii(value);
    bool any = false;
    for (const char c : text) {
        if (c == '-' || c == '_') {
            continue;
        }
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
        any = true;
    }
    return any;
}

InstrumentMasterParseResult parse_zerodha_instrument_master(std::string_view payload) {
    InstrumentMasterParseResult result;
    auto& stats = result.validation;
    core::CsvReader reader(payload);
    if (reader.next()) {
        const Columns columns(reader);
        for (const auto& [name, position] : columns.positions()) {
            bool known = false;
            for (const auto field : KNOWN_FIELDS) {
                known = known || name == field;
            }
            stats.unexpected_fields += known ? 0 : 1;
        }
        const auto token_at = columns.find("instrument_token");
        const auto exchange_at = columns.find("exchange");
        const auto symbol_at = columns.find("tradingsymbol");
        const auto alt_symbol_at = columns.find("trading_symbol");
        const auto segment_at = columns.find("segment");
        const auto tick_at = columns.find("tick_size");
        const auto lot_at = columns.find("lot_size");
        const auto expiry_at = columns.find("expiry");
        const auto strike_at = columns.find("strike");
        const auto name_at = columns.find("name");
        const auto isin_at = columns.find("isin");
        const auto series_at = columns.find("series");
        const auto underlying_at = columns.find("underlying");
        const auto type_at = columns.find("instrument_type");
        const auto option_at = columns.find("option_type");
        const auto tradable_at = columns.find("tradable");
        const auto status_at = columns.find("status");
        const auto aliases_at = columns.find("aliases");

        // About one record per line: the list and the seen sets are sized once.
        const auto lines = static_cast<std::size_t>(std::count(payload.begin(), payload.end(), '\n'));
        result.records.reserve(lines);
        // The seen keys live in one arena released with the list's reading.
        std::pmr::monotonic_buffer_resource arena;
        std::pmr::unordered_set<std::pmr::string> seen_tokens(&arena);
        std::pmr::unordered_set<std::pmr::string> seen_symbols(&arena);
        seen_tokens.reserve(lines);
        seen_symbols.reserve(lines);
        std::int64_t row = 1;
        while (reader.next()) {
            ++row;
            ++stats.received;
            const auto cell = [&reader](std::optional<std::size_t> at) -> std::string_view {
                return at ? reader[*at] : std::string_view{};
            };
            const auto reject = [&](std::string reason) {
                if (stats.errors.size() < MAX_ERROR_TEXTS) {
                    stats.errors.push_back("row " + std::to_string(row) + ": " + reason);
                }
            };

            InstrumentMasterRecord record;
            record.instrument_token = trimmed(cell(token_at));
            if (record.instrument_token.empty()) {
                reject("missing instrument token");
                continue;
            }
            record.exchange_id = normalize_zerodha_exchange(cell(exchange_at));
            if (record.exchange_id == core::ExchangeId::UNKNOWN) {
                reject("missing or unsupported exchange");
                continue;
            }
            record.trading_symbol = trimmed(cell(symbol_at));
            if (record.trading_symbol.empty()) {
                record.trading_symbol = trimmed(cell(alt_symbol_at));
            }
            if (record.trading_symbol.empty()) {
                reject("missing trading symbol");
                continue;
            }
            record.segment = trimmed(cell(segment_at));
            if (!segment_is_valid(record.segment)) {
                reject("invalid segment");
                continue;
            }
            try {
                record.tick_size = parse_required_positive_float(cell(tick_at), "tick size");
                record.lot_size = parse_required_positive_float(cell(lot_at), "lot size");
                record.expiry = parse_optional_date(cell(expiry_at), "expiry");
                record.strike = parse_optional_float(cell(strike_at), "strike");
            } catch (const core::ValueError& error) {
                reject(error.what());
                continue;
            }
            // One look-up per set: a token taken here is given back when the symbol is a duplicate.
            const auto [token, new_token] =
                seen_tokens.emplace(std::pmr::string(record.instrument_token, &arena));
            if (!new_token) {
                ++stats.duplicate_tokens;
                reject("duplicate instrument token " + record.instrument_token);
                continue;
            }
            const std::string_view exchange_text = core::enum_text(record.exchange_id);
            std::pmr::string symbol_key(exchange_text, &arena);
            symbol_key.push_back('\x1f');
            symbol_key.append(record.canonical_symbol_id());
            if (!seen_symbols.insert(std::move(symbol_key)).second) {
                seen_tokens.erase(token);
                ++stats.duplicate_symbols;
                reject("duplicate trading symbol " + std::string(exchange_text) + ":" + record.trading_symbol);
                continue;
            }

            record.name = trimmed(cell(name_at));
            record.isin = core::ascii_upper(core::trim_ascii(cell(isin_at)));
            record.series = trimmed(cell(series_at));
            record.underlying = trimmed(cell(underlying_at));
            std::string_view raw_type = cell(type_at);
            if (raw_type.empty()) {
                raw_type = record.segment;
            }
            record.instrument_type = zerodha_instrument_type(raw_type);
            record.option_type = core::ascii_upper(core::trim_ascii(cell(option_at)));
            if (record.option_type.empty()) {
                std::string type_code = core::ascii_upper(core::trim_ascii(raw_type));
                if (type_code == "CE" || type_code == "PE") {
                    record.option_type = std::move(type_code);
                }
            }
            record.tradable = parse_bool(cell(tradable_at), true);
            record.status = core::ascii_lower(core::trim_ascii(cell(status_at)));
            if (record.status.empty()) {
                record.status = "active";
            }
            std::string_view aliases = cell(aliases_at);
            while (!aliases.empty()) {
                const auto bar = aliases.find('|');
                const std::string_view alias = core::trim_ascii(aliases.substr(0, bar));
                if (!alias.empty()) {
                    record.aliases.emplace_back(alias);
                }
                aliases = bar == std::string_view::npos ? std::string_view{} : aliases.substr(bar + 1);
            }
            // Values beyond the header's names have no column and are left out.
            // The names come in the map's own order, so each goes in at its end.
            std::size_t entries = 0;
            std::size_t text_bytes = 0;
            for (const auto& [name, position] : columns.positions()) {
                if (const std::size_t size = reader[position].size(); size != 0) {
                    ++entries;
                    text_bytes += name.size() + size;
                }
            }
            record.metadata.reserve(entries, text_bytes);
            for (const auto& [name, position] : columns.positions()) {
                if (const std::string_view value = reader[position]; !value.empty()) {
                    record.metadata.append_in_order(name, value);
                }
            }
            result.records.push_back(std::move(record));
        }
    }
    stats.accepted = static_cast<std::int64_t>(result.records.size());
    stats.rejected = stats.received - stats.accepted;
    static const auto logger = core::get_logger("providers.zerodha");
    logger->info("Zerodha Instrument Master validated received={} accepted={} rejected={} unexpected_fields={}",
                 stats.received, stats.accepted, stats.rejected, stats.unexpected_fields);
    return result;
}

std::vector<InstrumentMasterRecord> parse_zerodha_instruments(std::string_view payload) {
    return parse_zerodha_instrument_master(payload).records;
}

}  // namespace tav::providers::zerodha
