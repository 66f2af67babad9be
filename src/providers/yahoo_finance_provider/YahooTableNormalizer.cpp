// providers/yahoo_finance_provider/YahooTableNormalizer.cpp

#include "providers/yahoo_finance_provider/YahooTableNormalizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/TimeZones.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "providers/provider_sdk/AnswerRanges.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceErrors.hpp"
#include "storage/RecordSchema.hpp"

namespace tav::providers::yahoo {

namespace {

using namespace std::chrono;

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

const date::time_zone& yahoo_table_normalizer_kolkata() {
    static const date::time_zone* zone = core::find_zone("Asia/Kolkata");
    if (zone == nullptr) {
        throw core::ValueError("Unknown time zone 'Asia/Kolkata'.");
    }
    return *zone;
}

std::string column_key(std::string_view name) {
    std::string key = core::ascii_lower(core::trim_ascii(name));
    std::replace(key.begin(), key.end(), '_', ' ');
    return key;
}

//! A two-level label reads as its first level that is not blank.
std::string flattened(const std::vector<std::string>& label) {
    if (label.size() < 2) {
        return label.empty() ? std::string{} : label.front();
    }
    for (const auto& level : label) {
        if (!core::trim_ascii(level).empty()) {
            return level;
        }
    }
    return {};
}

double number_of(const core::Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return core::parse_double(value.get<std::string>()).value_or(NOT_A_NUMBER);
    }
    return NOT_A_NUMBER;
}

std::optional<storage::RecordTimestamp> timestamp_of(const core::Json& value) {
    if (value.is_number_integer()) {
        // 0001-01-01 to 9999-12-31: anything else would overflow on the way to microseconds.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(LATEST_ANSWER_SECONDS)) {
            return std::nullopt;
        }
        const std::int64_t time = value.get<std::int64_t>();
        if (time < EARLIEST_ANSWER_SECONDS || time > LATEST_ANSWER_SECONDS) {
            return std::nullopt;
        }
        return storage::RecordTimestamp::aware(core::UtcTime{seconds{time}});
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(value.get<std::string>()));
    if (!parsed) {
        return std::nullopt;
    }
    if (parsed->utc_offset) {
        return storage::RecordTimestamp::aware(parsed->utc_us());
    }
    return storage::RecordTimestamp::naive(parsed->local_us());
}

storage::MetadataMap statistics_map(std::int64_t received, std::int64_t accepted, std::int64_t rejected,
                                    std::int64_t duplicates, const std::vector<std::string>& warnings) {
    return {
        {"candles_received", received},   {"candles_accepted", accepted},
        {"rows_rejected", rejected},      {"duplicates_removed", duplicates},
        {"conflicting_duplicates", 0},    {"suspected_gaps", 0},
        {"warnings", warnings},           {"adjustment_policy", "raw"},
    };
}

}  // namespace

core::UtcTime indian_instant(storage::RecordTimestamp time) {
    if (time.is_aware()) {
        return time.utc();
    }
    return *core::local_to_utc(time.wall_clock(), yahoo_table_normalizer_kolkata(), core::LocalTimePolicy::EARLIER);
}

std::string kolkata_iso_text(core::UtcTime instant) {
    const auto offset = core::utc_offset(floor<seconds>(instant), yahoo_table_normalizer_kolkata());
    const auto minutes_east = duration_cast<minutes>(offset).count();
    const long long magnitude = minutes_east < 0 ? -minutes_east : minutes_east;
    return core::format_iso_naive(core::LocalTime{instant.time_since_epoch() + offset}, core::IsoPrecision::AUTO) +
           fmt::format("{}{:02d}:{:02d}", minutes_east < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

storage::UniversalDataset yahoo_dataset(const storage::HistoricalDataRequest& request, const std::string& ticker) {
    std::string symbol = core::ascii_upper(core::trim_ascii(request.canonical_symbol_id()));
    if (symbol.ends_with(".NS") || symbol.ends_with(".BO")) {
        symbol.resize(symbol.size() - 3);
    }
    storage::DatasetMetadata metadata(request.market_id(), request.exchange_id(), symbol, "yahoo_finance",
                                      "Asia/Kolkata", request.timeframe(), storage::UniversalRecordType::OHLCV);
    const storage::MetadataMap source{
        {"source_symbol", ticker}, {"provider_maturity", "experimental"}, {"adjustment_policy", "raw"}};
    metadata.source = storage::DatasetSourceInfo("yahoo_finance", {}, {}, {}, std::nullopt, source);
    metadata.metadata = {
        {"instrument_type", "equity"},
        {"currency", "INR"},
        {"source_symbol", ticker},
        {"provider_maturity", "experimental"},
        {"adjustment_policy", "raw"},
        {"volume_semantics", "real_exchange_volume"},
        {"volume_source_field", "volume"},
        {"volume_quality", "provider_declared"},
        {"volume_unit", "shares"},
        // Years the installed calendar does not cover replay on the exchange's regular weekday sessions.
        {"calendar_coverage_policy", "explicit_regular_fallback"},
    };
    return storage::UniversalDataset(std::move(metadata), storage::ohlcv_schema(), {}, {}, source);
}

YahooNormalizedWindow normalize_yahoo_table(const std::optional<YahooChartTable>& given,
                                            const storage::HistoricalDataRequest& request, const std::string& ticker,
                                            const core::CancellationToken* token) {
    storage::UniversalDataset dataset = yahoo_dataset(request, ticker);
    if (!given || given->row_count() == 0) {
        return {std::move(dataset), statistics_map(0, 0, 0, 0, {}), {}};
    }
    const YahooChartTable& table = *given;
    std::vector<std::string> names;
    names.reserve(table.column_labels.size());
    for (const auto& label : table.column_labels) {
        names.push_back(flattened(label));
    }
    const std::size_t rows = table.row_count();

    // Bar times: the index, else the first date column (which then is no data column).
    std::vector<std::optional<storage::RecordTimestamp>> times;
    std::optional<std::size_t> date_column;
    if (table.index) {
        times = *table.index;
    } else {
        for (std::size_t c = 0; c < names.size() && !date_column; ++c) {
            const std::string key = core::ascii_lower(core::trim_ascii(names[c]));
            if (key == "date" || key == "datetime" || key == "timestamp") {
                date_column = c;
            }
        }
        if (!date_column) {
            throw YahooProviderError("Yahoo response does not contain a timestamp index.", "malformed_response");
        }
        for (const auto& value : table.columns[*date_column]) {
            times.push_back(timestamp_of(value));
        }
    }
    const auto find = [&](std::string_view wanted) -> const std::vector<core::Json>* {
        for (std::size_t c = 0; c < names.size(); ++c) {
            if (c != date_column && column_key(names[c]) == wanted && c < table.columns.size()) {
                return &table.columns[c];
            }
        }
        return nullptr;
    };
    const auto* open = find("open");
    const auto* high = find("high");
    const auto* low = find("low");
    const auto* close = find("close");
    if (open == nullptr || high == nullptr || low == nullptr || close == nullptr) {
        throw YahooProviderError("Yahoo response is missing required OHLC columns.", "malformed_response");
    }
    const auto* volume = find("volume");
    const std::array<std::pair<const std::vector<core::Json>*, std::string_view>, 3> extras{{
        {find("adj close"), "adjusted_close"},
        {find("dividends"), "dividends"},
        {find("stock splits"), "stock_splits"},
    }};
    const auto value_at = [](const std::vector<core::Json>* column, std::size_t row) {
        return column != nullptr && row < column->size() ? number_of((*column)[row]) : NOT_A_NUMBER;
    };

    std::vector<storage::OHLCRecord> records;
    records.reserve(rows);
    std::int64_t rejected = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        if (records.size() % 1024 == 0 && token != nullptr && token->is_cancelled()) {
            throw ProviderRuntimeCancelled("Yahoo Finance download cancelled.");
        }
        const auto time = row < times.size() ? times[row] : std::nullopt;
        const double o = value_at(open, row);
        const double h = value_at(high, row);
        const double l = value_at(low, row);
        const double c = value_at(close, row);
        const double v = volume != nullptr ? value_at(volume, row) : 0.0;
        // Not finite, negative or absurd (which also covers NaN) is a malformed row.
        const bool in_range = answer_price_in_range(o) && answer_price_in_range(h) && answer_price_in_range(l) &&
                              answer_price_in_range(c) && answer_volume_in_range(v);
        if (!time || !in_range || h < std::max({o, l, c}) || l > std::min({o, h, c})) {
            ++rejected;
            continue;
        }
        storage::MetadataMap extra;
        for (const auto& [column, key] : extras) {
            if (const double value = value_at(column, row); std::isfinite(value)) {
                extra.emplace(std::string(key), value);
            }
        }
        records.emplace_back(storage::RecordTimestamp::aware(indian_instant(*time)), o, h, l, c, v, std::move(extra));
    }

    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.timestamp.utc() < b.timestamp.utc(); });
    std::int64_t duplicates = 0;
    std::vector<storage::OHLCRecord> unique;
    unique.reserve(records.size());
    for (auto& record : records) {
        if (!unique.empty() && unique.back().timestamp == record.timestamp) {
            if (!(unique.back() == record)) {
                throw YahooProviderError(
                    "Conflicting Yahoo candles share timestamp " + kolkata_iso_text(record.timestamp.utc()) + ".",
                    "conflicting_duplicate");
            }
            ++duplicates;
            continue;
        }
        unique.push_back(std::move(record));
    }

    std::vector<std::string> warnings;
    if (rejected > 0) {
        warnings.push_back(fmt::format("Yahoo validation rejected {} malformed row(s).", rejected));
    }
    if (!unique.empty() && unique.front().timestamp.utc() > indian_instant(request.start_datetime())) {
        warnings.emplace_back("Yahoo returned a partial leading range.");
    }
    if (!unique.empty() && unique.back().timestamp.utc() < indian_instant(request.end_datetime())) {
        warnings.emplace_back("Yahoo returned a partial trailing range.");
    }
    const auto accepted = static_cast<std::int64_t>(unique.size());
    YahooNormalizedWindow window{dataset.with_records(std::move(unique)),
                                 statistics_map(static_cast<std::int64_t>(rows), accepted, rejected, duplicates,
                                                warnings),
                                 warnings};
    return window;
}

}  // namespace tav::providers::yahoo
