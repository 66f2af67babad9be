// providers/imports/CSVImportAdapterRows.cpp
//
// The row-reading half of the CSV adapter: the bounded preview and the full
// import. The import streams the mapped file twice: once over the timestamp
// cells, because the parsing rule depends on the whole column, and once to
// build the records, so no table of text cells is ever held.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/CsvColumnMapping.hpp"
#include "providers/imports/CsvRecordValidation.hpp"
#include "providers/imports/CsvSourceClock.hpp"
#include "providers/imports/CsvTable.hpp"
#include "providers/imports/CsvTimestampParsing.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportNameInference.hpp"
#include "storage/market_data_library.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/UniversalDataset.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::providers::imports {

namespace {

using R = ImportColumnRole;

constexpr std::size_t SAMPLE_ROWS = 20;
//! The timeframe of tick data, as the names of tick files give it.
constexpr const char* TICK_TIMEFRAME = "Tick";
constexpr std::size_t CANCELLATION_STRIDE = 2048;
constexpr const char* LAST_PRICE_MESSAGE =
    "Last-price ticks were detected. They cannot be converted into bid/ask ticks without an explicit supported "
    "policy.";
constexpr const char* ONE_COLUMN_WARNING =
    "Only one column was found: set the delimiter that separates the file's cells in Column Mapping.";

//! Where a row's timestamp text comes from: one column, or a date and a time column joined by a blank.
struct TimestampSource {
    std::optional<std::size_t> timestamp;
    std::optional<std::size_t> date;
    std::optional<std::size_t> time;

    static TimestampSource of(const ImportColumnMapping& mapping, const std::vector<std::string>& columns) {
        TimestampSource source;
        if (mapping.has_role(R::TIMESTAMP)) {
            source.timestamp = column_index(columns, mapping.column_for(R::TIMESTAMP));
        } else if (mapping.has_custom_field("date") && mapping.has_custom_field("time")) {
            source.date = column_index(columns, mapping.column_for("date"));
            source.time = column_index(columns, mapping.column_for("time"));
            if (!source.date || !source.time) {
                source.date.reset();
                source.time.reset();
            }
        }
        return source;
    }

    [[nodiscard]] bool any() const noexcept { return timestamp.has_value() || date.has_value(); }

    //! The text to parse; `scratch` holds a joined date and time.
    template <typename Cell>
    std::string_view text(const Cell& cell, std::string& scratch) const {
        if (timestamp) {
            return cell(*timestamp);
        }
        scratch.assign(core::trim_ascii(cell(*date)));
        scratch.push_back(' ');
        scratch.append(core::trim_ascii(cell(*time)));
        return scratch;
    }
};

std::optional<std::size_t> role_column(const ImportColumnMapping& mapping, const std::vector<std::string>& columns,
                                       R role) {
    return column_index(columns, mapping.column_for(role));
}

//! The columns a record's volume is read from: one column, or the volumes
//! quoted on the ask and the bid side, added.
struct VolumeColumns {
    std::optional<std::size_t> single;
    std::optional<std::size_t> ask;
    std::optional<std::size_t> bid;
};

//! Where the records take their volume from: the `volume` column, else the
//! `tick_volume` column, else (for ticks) the ask and bid volume columns
//! added, as a tick's volume is the sum of its two sides. A `volume` column
//! that holds no volume in the whole file (every cell 0 or blank) gives way to
//! a `tick_volume` column: MetaTrader 5 writes 0 in <VOL> for currency pairs
//! and the tick counts in <TICKVOL>.
struct VolumeSource {
    VolumeColumns at;
    //! The column's name ("AskVolume+BidVolume" for the two sides); "" without one.
    std::string column;
    bool tick_volume = false;
    //! The ask and bid volume columns the volume adds, when it does.
    std::vector<std::string> side_columns;
    //! The `volume` column passed over because it holds no volume.
    std::string empty_volume_column;

    static VolumeSource of(const ImportColumnMapping& mapping, const std::vector<std::string>& columns,
                           std::string_view text, const CsvLayout& layout) {
        VolumeSource source;
        const auto volume = role_column(mapping, columns, R::VOLUME);
        const auto ticks = role_column(mapping, columns, R::TICK_VOLUME);
        if (volume && ticks && !holds_volume(text, layout, *volume)) {
            source.empty_volume_column = mapping.column_for(R::VOLUME);
        } else if (volume) {
            source.at.single = volume;
            source.column = mapping.column_for(R::VOLUME);
            return source;
        }
        if (ticks) {
            source.at.single = ticks;
            source.column = mapping.column_for(R::TICK_VOLUME);
            source.tick_volume = true;
            return source;
        }
        if (!mapping.has_role(R::BID) || !mapping.has_role(R::ASK)) {
            return source;
        }
        for (const auto& [field, side] : {std::pair{ASK_VOLUME_FIELD, &source.at.ask},
                                          std::pair{BID_VOLUME_FIELD, &source.at.bid}}) {
            const std::string name = mapping.column_for(field);
            if (const auto index = column_index(columns, name)) {
                *side = index;
                source.side_columns.push_back(name);
                source.column += (source.column.empty() ? "" : "+") + name;
            }
        }
        return source;
    }

    [[nodiscard]] core::Json source_field() const {
        return column.empty() ? core::Json(nullptr) : core::Json(column);
    }

private:
    //! Whether any data row has a volume other than 0 in the column (stops at the first).
    static bool holds_volume(std::string_view text, const CsvLayout& layout, std::size_t column) {
        CsvRowCursor cursor(text, layout);
        while (cursor.next()) {
            const core::CsvReader& row = cursor.row();
            if (column < row.size()) {
                const auto value = parse_float_cell(row[column]);
                if (value && *value != 0.0) {
                    return true;
                }
            }
        }
        return false;
    }
};

//! The accepted rows of one pass, with what the pass counted.
template <typename Record>
struct RecordPass {
    std::vector<Record> records;
    std::int64_t rows_read = 0;
    std::int64_t rejected = 0;
    //! The first rejected data row: its number (from 1) and its cells joined again.
    std::int64_t first_rejected_row = 0;
    std::string first_rejected_text;
    //! What is wrong with it, as "row 5 has ..." goes on: "no ask price and none quoted before it".
    std::string first_rejected_reason;
    bool aware = false;
    bool naive = false;
};

//! One volume cell: absent reads 0; nothing when its value is broken.
template <typename Cell>
std::optional<double> volume_value(const Cell& cell, std::optional<std::size_t> at) {
    if (!at) {
        return 0.0;
    }
    const auto value = parse_float_cell(cell(*at));
    return value ? usable_volume(*value) : 0.0;
}

//! A row's volume: its one column, else its ask and bid volumes added (a
//! blank side counts 0); nothing when a value is broken.
template <typename Cell>
std::optional<double> volume_cell(const Cell& cell, const VolumeColumns& at) {
    if (at.single || (!at.ask && !at.bid)) {
        return volume_value(cell, at.single);
    }
    const auto ask = volume_value(cell, at.ask);
    const auto bid = volume_value(cell, at.bid);
    if (!ask || !bid) {
        return std::nullopt;
    }
    return *ask + *bid;
}

//! The bid and ask of the last tick row accepted. Exporters that write only
//! the side of a quote that changed (MetaTrader 5 leaves <BID> or <ASK> blank,
//! FLAGS 2, 4 and 6) mean that a blank side is unchanged: it takes the value
//! the file last gave it. Before that side was ever quoted a row has no quote.
struct LastQuote {
    std::optional<double> bid;
    std::optional<double> ask;
};

//! A price cell of a tick row: the last quote's side when the cell is blank
//! (a marker such as "NA" says the price is not known, and is refused).
template <typename Cell>
std::optional<double> quote_cell(const Cell& cell, std::size_t at, const std::optional<double>& last) {
    const std::string_view text = cell(at);
    return core::trim_ascii(text).empty() ? last : parse_float_cell(text);
}

//! Why a row without a usable time is refused, as the reasons read after "row 5 has".
constexpr std::string_view TIME_FAULT = "no time that can be read";
constexpr std::string_view FAR_TIME_FAULT = "a time far from the file's other rows";

//! What is wrong with a tick row's price `side` ("bid" or "ask"), or "".
template <typename Cell>
std::string price_fault(const Cell& cell, std::size_t at, const std::optional<double>& value,
                        std::string_view side) {
    if (!value) {
        const std::string_view text = core::trim_ascii(cell(at));
        return text.empty()               ? "no " + std::string(side) + " price and none quoted before it"
               : is_missing_cell(text) ? "no " + std::string(side) + " price"
                                       : "a " + std::string(side) + " price that cannot be read";
    }
    return usable_price(*value) ? std::string() : "a " + std::string(side) + " price no market quotes";
}

//! A tick row (its cells by column), or nothing when validation rejects it
//! (with `fault` saying why, when given); an accepted row becomes the last quote.
template <typename Cell>
std::optional<storage::TickRecord> tick_row(const Cell& cell, storage::RecordTimestamp timestamp,
                                            std::size_t bid_at, std::size_t ask_at, const VolumeColumns& volume_at,
                                            LastQuote& last, std::string* fault = nullptr) {
    const auto bid = quote_cell(cell, bid_at, last.bid);
    const auto ask = quote_cell(cell, ask_at, last.ask);
    const auto refuse = [fault](std::string why) -> std::optional<storage::TickRecord> {
        if (fault != nullptr) {
            *fault = std::move(why);
        }
        return std::nullopt;
    };
    for (const auto& [value, at, side] : {std::tuple{&bid, bid_at, "bid"}, std::tuple{&ask, ask_at, "ask"}}) {
        if (std::string why = price_fault(cell, at, *value, side); !why.empty()) {
            return refuse(std::move(why));
        }
    }
    if (*ask < *bid) {
        return refuse("an ask below its bid");
    }
    const auto volume = volume_cell(cell, volume_at);
    if (!volume) {
        return refuse("a volume that cannot be used");
    }
    last = LastQuote{bid, ask};
    return storage::TickRecord(timestamp, *bid, *ask, *volume);
}

struct CandleColumns {
    std::size_t open;
    std::size_t high;
    std::size_t low;
    std::size_t close;
    VolumeColumns volume;
};

//! A candle row, or nothing when validation rejects it (with `fault` saying why, when given).
template <typename Cell>
std::optional<storage::OHLCRecord> candle_row(const Cell& cell, storage::RecordTimestamp timestamp,
                                              const CandleColumns& at, std::string* fault = nullptr) {
    const auto refuse = [fault](std::string why) -> std::optional<storage::OHLCRecord> {
        if (fault != nullptr) {
            *fault = std::move(why);
        }
        return std::nullopt;
    };
    const auto open = parse_float_cell(cell(at.open));
    const auto high = parse_float_cell(cell(at.high));
    const auto low = parse_float_cell(cell(at.low));
    const auto close = parse_float_cell(cell(at.close));
    for (const auto& [value, name, word, column] :
         {std::tuple{&open, "an open", "open", at.open}, std::tuple{&high, "a high", "high", at.high},
          std::tuple{&low, "a low", "low", at.low}, std::tuple{&close, "a close", "close", at.close}}) {
        if (!*value) {
            return refuse(is_missing_cell(core::trim_ascii(cell(column))) ? "no " + std::string(word) + " price"
                                                                          : std::string(name) + " price that cannot be read");
        }
        if (!usable_price(**value)) {
            return refuse(std::string(name) + " price no market quotes");
        }
    }
    if (*high < std::max({*open, *low, *close})) {
        return refuse("a high below its open, low or close");
    }
    if (*low > std::min({*open, *high, *close})) {
        return refuse("a low above its open, high or close");
    }
    const auto volume = volume_cell(cell, at.volume);
    if (!volume) {
        return refuse("a volume that cannot be used");
    }
    return storage::OHLCRecord(timestamp, *open, *high, *low, *close, *volume);
}

//! The columns a row's values come from, resolved once per table.
struct RowColumns {
    bool tick = false;
    std::optional<std::size_t> bid;
    std::optional<std::size_t> ask;
    std::optional<CandleColumns> candle;
    VolumeColumns volume;

    RowColumns(const ImportColumnMapping& mapping, const std::vector<std::string>& columns, bool tick_rows,
               VolumeColumns volume_at)
        : tick(tick_rows), volume(volume_at) {
        if (tick) {
            bid = role_column(mapping, columns, R::BID);
            ask = role_column(mapping, columns, R::ASK);
            return;
        }
        const auto open = role_column(mapping, columns, R::OPEN);
        const auto high = role_column(mapping, columns, R::HIGH);
        const auto low = role_column(mapping, columns, R::LOW);
        const auto close = role_column(mapping, columns, R::CLOSE);
        if (open && high && low && close) {
            candle = CandleColumns{*open, *high, *low, *close, volume};
        }
    }

    //! Whether every column a record needs is mapped and present.
    [[nodiscard]] bool complete() const noexcept { return tick ? bid && ask : candle.has_value(); }
    //! Whether the row's values make a record (its time already read); the
    //! rows are met in file order, each tick row after the one before.
    //! `fault`, when given, says why a refused row is refused.
    template <typename Cell>
    [[nodiscard]] bool accepts(const Cell& cell, storage::RecordTimestamp timestamp, LastQuote& last,
                               std::string* fault = nullptr) const {
        if (tick) {
            return bid && ask && tick_row(cell, timestamp, *bid, *ask, volume, last, fault).has_value();
        }
        return candle && candle_row(cell, timestamp, *candle, fault).has_value();
    }
};

//! A row's cells joined again with the delimiter, cut at 200 characters.
template <typename Cell>
std::string row_text(const Cell& cell, std::size_t count, char delimiter) {
    std::string text;
    for (std::size_t i = 0; i < count && text.size() < 200; ++i) {
        if (i > 0) {
            text.push_back(delimiter);
        }
        text.append(cell(i));
    }
    return text.substr(0, 200);
}

//! Pass two: every data row through `make` (a row, its timestamp and where to
//! say why it is refused, to a record or nothing). The pages of the file already read are handed back as
//! it goes, so the records and the file are not held in full together.
template <typename Record, typename Make>
RecordPass<Record> read_records(const CsvFileText& file, const CsvLayout& layout, const TimestampSource& times,
                                const TimestampColumnParser& parser, const CsvSourceClock& clock,
                                std::int64_t expected_rows, const core::CancellationToken* cancellation,
                                Make&& make) {
    RecordPass<Record> pass;
    pass.records.reserve(static_cast<std::size_t>(expected_rows));
    CsvRowCursor cursor(file.text(), layout);
    std::string scratch;
    while (true) {
        if (pass.records.size() % CANCELLATION_STRIDE == 0) {
            raise_if_import_cancelled(cancellation);
            file.release_before(cursor.offset());
        }
        if (!cursor.next()) {
            break;
        }
        const core::CsvReader& row = cursor.row();
        ++pass.rows_read;
        auto reject = [&] {
            if (pass.rejected++ == 0) {
                pass.first_rejected_row = pass.rows_read;
                pass.first_rejected_text =
                    row_text([&](std::size_t i) { return row[i]; }, row.size(), layout.delimiter);
            }
        };
        const auto parsed = parser.parse(times.text([&](std::size_t i) { return row[i]; }, scratch));
        if (!parsed) {
            if (pass.rejected == 0) {
                pass.first_rejected_reason = TIME_FAULT;
            }
            reject();
            continue;
        }
        const storage::RecordTimestamp timestamp = clock.stamp(*parsed);
        std::optional<Record> record = make(row, timestamp, pass.rejected == 0 ? &pass.first_rejected_reason : nullptr);
        if (!record) {
            reject();
            continue;
        }
        (timestamp.is_aware() ? pass.aware : pass.naive) = true;
        pass.records.push_back(std::move(*record));
    }
    return pass;
}

//! Source symbol, normalised symbol, exchange, market, timeframe and warnings of a preview.
struct PreviewIdentity {
    SymbolExchangeInference names;
    std::string timeframe;
    std::vector<std::string> warnings;
};

std::vector<std::string> distinct_values(const CsvTable& table, std::size_t column, bool lower_case) {
    std::vector<std::string> values;
    for (const auto& row : table.rows) {
        if (column >= row.size()) {
            continue;
        }
        std::string value = clean_value(row[column]);
        if (lower_case) {
            value = ascii_lower(value);
        }
        if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end()) {
            values.push_back(std::move(value));
        }
    }
    return values;
}

//! `spaced_timeframe` is the bar length the rows' spacing shows ("" for ticks
//! or too few rows): a name that ends in that period ("EURUSD1") is the symbol
//! and the period; other digits after a pair ("EURUSD5" of one-minute rows)
//! leave the symbol the pair and the period the rows'.
PreviewIdentity infer_identity(const ImportSource& source, const CsvTable& table, const ImportColumnMapping& mapping,
                               std::string_view spaced_timeframe) {
    const std::string stem = source.paths.empty() ? source.display_name : source.paths.front().stem().string();
    PreviewIdentity identity{infer_symbol_exchange(stem), infer_timeframe(stem), {}};
    if (identity.timeframe.empty()) {
        if (const auto period = split_period_suffix(identity.names.source_symbol, spaced_timeframe)) {
            identity.names = infer_symbol_exchange(period->symbol);
            identity.timeframe = period->timeframe;
        }
    }
    SymbolExchangeInference& names = identity.names;
    if (const auto at = column_index(table.columns, mapping.column_for(R::SYMBOL)); at && !table.rows.empty()) {
        const auto symbols = distinct_values(table, *at, false);
        if (symbols.size() == 1) {
            const SymbolExchangeInference value = infer_symbol_exchange(symbols.front());
            names.source_symbol = value.source_symbol;
            names.normalized_symbol = value.normalized_symbol;
            if (value.exchange_id != core::ExchangeId::UNKNOWN) {
                names.exchange_id = value.exchange_id;
                names.market_id = value.market_id;
            }
        } else if (symbols.size() > 1) {
            identity.warnings.emplace_back("Multiple symbols were detected; confirm multi-symbol import handling.");
        }
    }
    if (const auto at = column_index(table.columns, mapping.column_for(R::EXCHANGE)); at && !table.rows.empty()) {
        const auto exchanges = distinct_values(table, *at, true);
        if (exchanges.size() == 1) {
            names.exchange_id = exchange_from_text(exchanges.front());
            names.market_id = market_for_exchange(names.exchange_id);
        } else if (exchanges.size() > 1) {
            identity.warnings.emplace_back("Multiple exchanges were detected; confirm import partitioning.");
        }
    }
    if (names.exchange_id == core::ExchangeId::UNKNOWN && !names.normalized_symbol.empty()) {
        identity.warnings.emplace_back(EXCHANGE_NOT_INFERRED_WARNING);
    }
    if (names.source_symbol.empty()) {
        names.source_symbol = CSVImportAdapter::symbol_from_source(source);
    }
    if (names.normalized_symbol.empty()) {
        names.normalized_symbol = CSVImportAdapter::symbol_from_source(source);
    }
    return identity;
}

//! The bar timeframe the rows' spacing shows: the most common gap between
//! consecutive times (weekends and holidays only make rarer, longer gaps).
//! "" when the rows are too few or the gap is no bar length.
std::string csv_rows_timeframe_from_spacing(const std::vector<std::optional<ImportDateTime>>& timestamps) {
    using std::chrono::seconds;
    std::vector<core::UtcTime> times;
    for (const auto& timestamp : timestamps) {
        if (timestamp) {
            times.push_back(timestamp->utc());
        }
    }
    std::sort(times.begin(), times.end());
    std::map<std::int64_t, std::size_t> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const auto gap = std::chrono::duration_cast<seconds>(times[i] - times[i - 1]).count();
        if (gap > 0) {
            ++gaps[gap];
        }
    }
    if (gaps.empty()) {
        return {};
    }
    const auto mode = std::max_element(gaps.begin(), gaps.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    struct Length {
        std::int64_t seconds;
        const char* code;
    };
    constexpr Length LENGTHS[] = {{60, "M1"},      {120, "M2"},     {180, "M3"},     {300, "M5"},
                                  {600, "M10"},    {900, "M15"},    {1800, "M30"},   {3600, "H1"},
                                  {7200, "H2"},    {14400, "H4"},   {86400, "D1"},   {604800, "W1"}};
    for (const Length& length : LENGTHS) {
        if (mode == length.seconds) {
            return length.code;
        }
    }
    // Months are 28 to 31 days long.
    return mode >= 28 * 86400 && mode <= 31 * 86400 ? "MN1" : "";
}

core::Json mapped_roles(const ImportColumnMapping& mapping) {
    core::Json out = core::Json::object();
    for (const auto& [role, column] : mapping.roles) {
        out[std::string(core::enum_text(role))] = column;
    }
    return out;
}

core::Json mapped_custom_fields(const ImportColumnMapping& mapping) {
    core::Json out = core::Json::object();
    for (const auto& [name, column] : mapping.custom_fields) {
        out[name] = column;
    }
    return out;
}

}  // namespace

ImportPreview CSVImportAdapter::preview(const ImportSource& source, const ImportOptions& options) const {
    std::optional<ImportFormatDetection> claim = detect(source);
    if (!claim) {
        throw core::ValueError("Unsupported CSV format.");
    }
    const CSVDetectionResult detection = detect_source(source, first_row_choice(options), delimiter_choice(options));
    const ImportColumnMapping& mapping = mapping_or_default(options.column_mapping, detection.mapping);
    const CsvFileText file(single_path(source), detection.encoding);
    const CsvLayout layout = CsvLayout::of(detection);
    const CsvTable table = read_frame(file.text(), layout, PREVIEW_ROWS);

    const TimestampSource times = TimestampSource::of(mapping, table.columns);
    std::vector<std::optional<ImportDateTime>> timestamps;
    if (times.any() && !table.rows.empty()) {
        std::vector<std::string> values;
        std::string scratch;
        for (const auto& row : table.rows) {
            const auto cell = [&](std::size_t i) {
                return i < row.size() ? std::string_view(row[i]) : std::string_view{};
            };
            values.emplace_back(times.text(cell, scratch));
        }
        timestamps = parse_datetime_values(values, TimestampParseOptions::from_options(options));
    }

    core::Json sample_rows = core::Json::array();
    core::Json parsed_timestamps = core::Json::array();
    for (std::size_t r = 0; r < std::min(SAMPLE_ROWS, table.rows.size()); ++r) {
        core::Json row = core::Json::object();
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            row[table.columns[c]] = c < table.rows[r].size() && !is_missing_cell(table.rows[r][c])
                                        ? table.rows[r][c]
                                        : std::string{};
        }
        sample_rows.push_back(std::move(row));
        parsed_timestamps.push_back(r < timestamps.size() && timestamps[r] ? timestamps[r]->iso_text(' ')
                                                                            : std::string{});
    }

    std::vector<std::string> warnings = detection.warnings;
    if (table.columns.size() == 1) {
        warnings.emplace_back(ONE_COLUMN_WARNING);
    }
    if (timestamps.empty()) {
        warnings.emplace_back("No valid timestamps were detected.");
    }
    const AcquisitionDataType data_type = data_type_from_mapping(mapping, options.data_type, detection.data_type);
    const std::string spaced =
        data_type == AcquisitionDataType::CANDLE ? csv_rows_timeframe_from_spacing(timestamps) : std::string();
    PreviewIdentity identity = infer_identity(source, table, mapping, spaced);
    for (std::string& warning : identity.warnings) {
        // An exchange the caller chose needs no confirmation.
        if (options.exchange_id != core::ExchangeId::UNKNOWN && warning == EXCHANGE_NOT_INFERRED_WARNING) {
            continue;
        }
        warnings.push_back(std::move(warning));
    }

    ImportPreview preview;
    preview.detection = std::move(*claim);
    if (delimiter_choice(options)) {
        preview.detection.metadata["delimiter"] = std::string(1, detection.delimiter);
    }
    preview.imported_symbol = options.imported_symbol.empty() ? identity.names.source_symbol : options.imported_symbol;
    preview.provider_id = options.provider_id.empty() ? ADAPTER_ID : options.provider_id;
    preview.market_id = options.market_id == core::MarketId::UNKNOWN ? MarketIdOrText(identity.names.market_id)
                                                                     : options.market_id;
    preview.exchange_id = options.exchange_id == core::ExchangeId::UNKNOWN
                              ? ExchangeIdOrText(identity.names.exchange_id)
                              : options.exchange_id;
    preview.data_type = data_type;
    // "M1" is also the default, so a timeframe named by the file, else the one
    // the rows' spacing shows, wins over it; ticks have no bar length at all.
    if (!options.timeframe.empty() && options.timeframe != "M1") {
        preview.timeframe = options.timeframe;
    } else if (!identity.timeframe.empty()) {
        preview.timeframe = identity.timeframe;
    } else if (data_type == AcquisitionDataType::TICK) {
        preview.timeframe = TICK_TIMEFRAME;
    } else {
        preview.timeframe = spaced.empty() ? options.timeframe : spaced;
    }
    // The file runs past the sampled rows: its last rows end the range.
    std::vector<std::optional<ImportDateTime>> tail_timestamps;
    if (times.any() && table.rows.size() >= PREVIEW_ROWS) {
        std::vector<std::string> tail(PREVIEW_ROWS);
        std::size_t seen = 0;
        CsvRowCursor cursor(file.text(), layout);
        std::string scratch;
        std::optional<TimestampSource> located;
        while (cursor.next()) {
            const core::CsvReader& row = cursor.row();
            if (!located) {
                located = TimestampSource::of(mapping, cursor.columns());
            }
            if (!located->any()) {
                break;
            }
            tail[seen++ % PREVIEW_ROWS].assign(located->text(
                [&](std::size_t i) { return i < row.size() ? row[i] : std::string_view{}; }, scratch));
        }
        tail_timestamps = parse_datetime_values(tail, TimestampParseOptions::from_options(options));
    }
    // The range leaves out the rows the import refuses as dated far from the others.
    std::vector<std::int64_t> sampled_times;
    for (const auto* list : {&timestamps, &tail_timestamps}) {
        for (const auto& timestamp : *list) {
            if (timestamp) {
                sampled_times.push_back(record_timestamp(*timestamp).epoch_us());
            }
        }
    }
    const std::optional<UsualTimes> usual = usual_times(std::move(sampled_times));
    const auto usual_time = [&](const ImportDateTime& timestamp) {
        return !usual || usual->holds(record_timestamp(timestamp).epoch_us());
    };
    const auto widen_range = [&](const ImportDateTime& timestamp) {
        if (!preview.start_datetime || timestamp.utc() < preview.start_datetime->utc()) {
            preview.start_datetime = timestamp;
        }
        if (!preview.end_datetime || timestamp.utc() > preview.end_datetime->utc()) {
            preview.end_datetime = timestamp;
        }
    };
    // What the import will refuse among the sampled rows, so the review sees
    // it first; the range is that of the rows it keeps.
    std::int64_t refused = 0;
    std::int64_t first_refused = 0;
    std::string first_refused_text;
    std::string first_refused_reason;
    const VolumeSource volume = VolumeSource::of(mapping, table.columns, file.text(), layout);
    if (times.any()) {
        const RowColumns values(mapping, table.columns, preview.data_type == AcquisitionDataType::TICK, volume.at);
        LastQuote last;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const auto& row = table.rows[r];
            const auto cell = [&](std::size_t i) {
                return i < row.size() ? std::string_view(row[i]) : std::string_view{};
            };
            const ImportDateTime* timestamp = r < timestamps.size() && timestamps[r] ? &*timestamps[r] : nullptr;
            std::string fault;
            if (timestamp == nullptr) {
                fault = TIME_FAULT;
            } else if (!usual_time(*timestamp)) {
                fault = FAR_TIME_FAULT;
            } else if (!values.complete() ||
                       values.accepts(cell, record_timestamp(*timestamp), last, refused == 0 ? &fault : nullptr)) {
                // Without a complete mapping only the times can be judged: the values wait for the mapping.
                widen_range(*timestamp);
                continue;
            }
            if (refused++ == 0) {
                first_refused = static_cast<std::int64_t>(r) + 1;
                first_refused_text = row_text(cell, row.size(), layout.delimiter);
                first_refused_reason = std::move(fault);
            }
        }
    }
    for (const auto& timestamp : tail_timestamps) {
        if (timestamp && usual_time(*timestamp)) {
            widen_range(*timestamp);
        }
    }
    if (refused > 0 && !timestamps.empty()) {
        warnings.push_back(std::to_string(refused) + " of the " + std::to_string(table.rows.size()) +
                           std::string(SAMPLED_ROWS_REFUSED_WARNING) +
                           (refused == 1 ? "row " + std::to_string(first_refused) + " has "
                                         : "the first, row " + std::to_string(first_refused) + ", has ") +
                           first_refused_reason + "): " + first_refused_text + ".");
    }
    // The range is shown as stored: in UTC once the source's zone is known.
    const CsvSourceClock clock(options.timezone.timezone_name);
    if (preview.start_datetime) {
        preview.start_datetime = clock.utc(*preview.start_datetime);
    }
    if (preview.end_datetime) {
        preview.end_datetime = clock.utc(*preview.end_datetime);
    }
    preview.rows = static_cast<std::int64_t>(table.rows.size());
    preview.columns = table.columns;
    preview.timezone = timezone_resolution(timestamps, options.timezone,
                                           times.timestamp && header_names_utc(mapping.column_for(R::TIMESTAMP)));
    preview.warnings = std::move(warnings);
    preview.metadata = core::Json{
        {"delimiter", std::string(1, detection.delimiter)},
        {"encoding", detection.encoding},
        {"mapped_columns", mapped_roles(mapping)},
        // Separate date and time columns are the timestamp of such files; the
        // review dialogs and the preflight read them from here.
        {"mapped_custom_fields", mapped_custom_fields(mapping)},
        {"sample_row_count", static_cast<std::int64_t>(table.rows.size())},
        {"total_row_count", count_data_rows(file.text(), layout)},
        {"bounded_preview", true},
        {"data_shape", core::enum_text(detection.data_shape)},
        {"header_row_index", detection.header_row_index},
        {"has_header", detection.has_header},
        {"header_fingerprint", detection.header_fingerprint},
        {"confidence", detection.confidence},
        {"mapping_required", detection.mapping_required},
        {"normalized_symbol", identity.names.normalized_symbol},
        {"source_symbol", identity.names.source_symbol},
        {"timeframe", preview.timeframe},
        {"sample_rows", std::move(sample_rows)},
        {"parsed_timestamps", std::move(parsed_timestamps)},
        {"refused_sample_rows", refused},
        {"volume_source_field", volume.source_field()},
        {"volume_semantics", volume.column.empty() ? "unavailable" : volume.tick_volume ? "tick_volume" : "derived_activity"},
    };
    if (!volume.empty_volume_column.empty()) {
        preview.metadata["empty_volume_field"] = volume.empty_volume_column;
    }
    if (!volume.side_columns.empty()) {
        preview.metadata["volume_side_fields"] = volume.side_columns;
    }
    if (refused > 0) {
        preview.metadata["first_refused_row"] = first_refused;
        preview.metadata["first_refused_text"] = first_refused_text;
        preview.metadata["first_refused_reason"] = first_refused_reason;
    }
    return preview;
}

ImportAdapterResult CSVImportAdapter::import_data(const ImportSource& source, const ImportOptions& options,
                                                  const ImportProgressCallback& progress,
                                                  const core::CancellationToken* cancellation) const {
    const CSVDetectionResult detection = detect_source(source, first_row_choice(options), delimiter_choice(options));
    const ImportColumnMapping& mapping = mapping_or_default(options.column_mapping, detection.mapping);
    const AcquisitionDataType data_type = data_type_from_mapping(mapping, options.data_type, detection.data_type);

    raise_if_import_cancelled(cancellation);
    const CsvFileText file(single_path(source), detection.encoding);
    const CsvLayout layout = CsvLayout::of(detection);
    raise_if_import_cancelled(cancellation);

    // Pass one: the timestamp column decides its parsing rule.
    TimestampColumnParser parser(TimestampParseOptions::from_options(options));
    std::vector<std::string> columns;
    TimestampSource times;
    {
        CsvRowCursor cursor(file.text(), layout);
        std::string scratch;
        bool first = true;
        while (cursor.next()) {
            if (first) {
                columns = cursor.columns();
                times = TimestampSource::of(mapping, columns);
                first = false;
                if (!times.any()) {
                    break;
                }
            }
            const core::CsvReader& row = cursor.row();
            parser.observe(times.text([&](std::size_t i) { return row[i]; }, scratch));
        }
        if (first) {
            columns = cursor.columns();
        }
    }
    // Pass one read the file through; pass two reads its pages again as it needs them.
    file.release_before(file.text().size());
    if (!times.any() || parser.observed() == 0) {
        throw core::ValueError("CSV import requires at least one valid timestamp.");
    }
    parser.decide();
    if (detection.data_shape == ImportDataShape::TICK_LAST) {
        throw ImportMappingRequired(LAST_PRICE_MESSAGE);
    }

    // The first ten present timestamps decide the zone rule and the zone text.
    std::vector<std::optional<ImportDateTime>> leading;
    {
        CsvRowCursor cursor(file.text(), layout);
        std::string scratch;
        std::size_t present = 0;
        while (present < 10 && cursor.next()) {
            const core::CsvReader& row = cursor.row();
            leading.push_back(parser.parse(times.text([&](std::size_t i) { return row[i]; }, scratch)));
            present += leading.back().has_value() ? 1 : 0;
        }
    }
    require_timezone_if_configured(leading, options);

    const std::string provider_id = options.provider_id.empty() ? ADAPTER_ID : options.provider_id;
    std::string symbol = options.symbol_id;
    if (symbol.empty()) {
        symbol = options.imported_symbol.empty() ? symbol_from_source(source) : options.imported_symbol;
    }
    std::string source_symbol = options.metadata_text("source_symbol");
    if (source_symbol.empty()) {
        source_symbol = options.imported_symbol.empty() ? symbol : options.imported_symbol;
    }
    const auto imported_at = storage::RecordTimestamp::aware(
        std::chrono::floor<std::chrono::seconds>(std::chrono::time_point_cast<core::Microseconds>(
            std::chrono::system_clock::now())));
    std::string timezone_name = options.timezone.timezone_name;
    if (timezone_name.empty()) {
        timezone_name = timestamp_timezone_name(leading);
    }
    if (timezone_name.empty()) {
        timezone_name = "UTC";
    }
    // Naive times are read in the source's zone and stored as UTC; the
    // dataset then keeps its exchange's zone.
    const CsvSourceClock clock(options.timezone.timezone_name);
    const std::string source_timezone = timezone_name;
    if (clock.converts() && timestamp_timezone_name(leading).empty()) {
        timezone_name = stored_timezone(options);
    }
    const bool tick = data_type == AcquisitionDataType::TICK;
    storage::DatasetMetadata metadata(
        options.market_id, options.exchange_id, symbol, provider_id, timezone_name, options.timeframe,
        tick ? storage::UniversalRecordType::TICK : storage::UniversalRecordType::OHLCV);
    std::string provider_maturity = options.metadata_text("provider_maturity");
    std::string adjustment_policy = options.metadata_text("adjustment_policy");
    if (adjustment_policy.empty()) {
        adjustment_policy = "raw";
    }
    metadata.source = storage::DatasetSourceInfo(
        provider_id, source.paths, adapter_id(), "csv", imported_at,
        storage::MetadataMap{{"source_name", source.display_name}, {"source_symbol", source_symbol}});
    metadata.imported_at = imported_at;
    core::Json optional_fields = core::Json::array();
    for (const R role : {R::ADJUSTED_CLOSE, R::DIVIDENDS, R::STOCK_SPLITS, R::OPEN_INTEREST}) {
        if (mapping.has_role(role)) {
            optional_fields.push_back(core::enum_text(role));
        }
    }
    // Records take their volume from the `volume` column when it holds any, and
    // the volume keys describe the column the records read.
    const VolumeSource volume = VolumeSource::of(mapping, columns, file.text(), layout);
    file.release_before(file.text().size());
    std::string volume_semantics = options.metadata_text("volume_semantics");
    const core::Json volume_source = volume.source_field();
    if (volume_semantics.empty()) {
        volume_semantics = core::enum_text(volume.column.empty() ? storage::VolumeSemantics::UNAVAILABLE
                                           : volume.tick_volume  ? storage::VolumeSemantics::TICK_VOLUME
                                                                 : storage::VolumeSemantics::DERIVED_ACTIVITY);
    }
    std::string volume_quality = options.metadata_text("volume_quality");
    if (volume_quality.empty()) {
        volume_quality = core::enum_text(storage::VolumeQuality::UNKNOWN);
    }
    metadata.metadata = storage::MetadataMap{
        {"adapter_id", adapter_id()},
        {"source_symbol", source_symbol},
        {"provider_maturity", provider_maturity},
        {"adjustment_policy", adjustment_policy},
        {"mapped_optional_fields", std::move(optional_fields)},
        {"volume_semantics", volume_semantics},
        {"volume_source_field", volume_source},
        {"volume_quality", volume_quality},
        {"source_timezone", source_timezone},
        // Years the installed calendar does not cover replay on the exchange's regular weekday sessions.
        {"calendar_coverage_policy", "explicit_regular_fallback"},
    };
    // What is traded, so the replay can offer a product for it: a stock
    // market's dataset is an index when its symbol names one (SP500, NIFTY),
    // else a stock, quoted in the market's currency.
    std::string instrument_type = options.metadata_text("instrument_type");
    std::string currency = options.metadata_text("currency");
    const auto stock_market = options.market_id.member().value_or(core::MarketId::UNKNOWN);
    if (stock_market == core::MarketId::US_STOCKS || stock_market == core::MarketId::NSE ||
        stock_market == core::MarketId::BSE) {
        const bool us = stock_market == core::MarketId::US_STOCKS;
        const bool index =
            us ? us_index_exchange(symbol).has_value()
               : storage::canonical_market_id_for_dataset(symbol) == core::enum_text(core::MarketId::INDIAN_INDICES);
        if (instrument_type.empty()) {
            instrument_type = index ? "index" : "equity";
        }
        if (currency.empty()) {
            currency = us ? "USD" : "INR";
        }
    }
    if (!instrument_type.empty()) {
        metadata.metadata["instrument_type"] = instrument_type;
    }
    if (!currency.empty()) {
        metadata.metadata["currency"] = currency;
    }
    const storage::MetadataMap provenance{{"source_symbol", source_symbol},
                                          {"provider_maturity", provider_maturity},
                                          {"adjustment_policy", adjustment_policy}};
    storage::UniversalDataset dataset(std::move(metadata), tick ? storage::tick_schema() : storage::ohlcv_schema(),
                                      {}, {}, provenance);

    auto finish = [&](auto pass, const char* empty_message) {
        if (pass.records.empty()) {
            throw core::ValueError(empty_message);
        }
        if (pass.aware && pass.naive) {
            throw ImportWorkflowError(ImportErrorCategory::TIMESTAMP_INVALID,
                                      "CSV timestamps mix values with and without a UTC offset.");
        }
        // A row dated far from all the others (1900 in a file of 2024) would
        // stretch the dataset's range over decades of nothing: it is refused.
        const std::optional<UsualTimes> usual = usual_record_times(pass.records);
        const std::int64_t far = usual ? drop_far_times(pass.records, *usual) : 0;
        const std::int64_t duplicates = deduplicate_records(pass.records);
        enforce_rejected_row_policy(pass.rejected + far, pass.rows_read, options);
        core::Json statistics = validation_statistics(pass.rows_read, static_cast<std::int64_t>(pass.records.size()),
                                                      pass.rejected + far, duplicates);
        if (pass.rejected > 0) {
            statistics["first_rejected_row"] = pass.first_rejected_row;
            statistics["first_rejected_text"] = pass.first_rejected_text;
            statistics["first_rejected_reason"] = pass.first_rejected_reason;
        }
        if (far > 0) {
            statistics["rows_far_outside"] = far;
            statistics["usual_range"] = usual->text();
            // Found again only now, once the usual times are known: such rows are rare.
            CsvRowCursor cursor(file.text(), layout);
            std::string scratch;
            for (std::int64_t number = 1; cursor.next(); ++number) {
                const core::CsvReader& row = cursor.row();
                const auto parsed = parser.parse(times.text([&](std::size_t i) { return row[i]; }, scratch));
                if (parsed && !usual->holds(clock.stamp(*parsed).epoch_us())) {
                    statistics["first_far_row"] = number;
                    statistics["first_far_text"] =
                        row_text([&](std::size_t i) { return row[i]; }, row.size(), layout.delimiter);
                    break;
                }
            }
        }
        dataset = dataset.with_records(std::move(pass.records));
        return statistics;
    };
    core::Json validation;
    const RowColumns values(mapping, columns, tick, volume.at);
    if (tick) {
        LastQuote last;
        if (!mapping.has_role(R::BID) || !mapping.has_role(R::ASK)) {
            throw core::ValueError("CSV tick import requires bid and ask columns.");
        }
        validation = finish(
            read_records<storage::TickRecord>(
                file, layout, times, parser, clock, parser.observed(), cancellation,
                [&](const core::CsvReader& row, storage::RecordTimestamp timestamp,
                    std::string* fault) -> std::optional<storage::TickRecord> {
                    if (!values.complete()) {
                        return std::nullopt;
                    }
                    return tick_row([&](std::size_t i) { return row[i]; }, timestamp, *values.bid, *values.ask,
                                    values.volume, last, fault);
                }),
            "CSV tick import produced no valid records.");
    } else {
        if (!mapping.has_role(R::OPEN) || !mapping.has_role(R::HIGH) || !mapping.has_role(R::LOW) ||
            !mapping.has_role(R::CLOSE)) {
            throw core::ValueError("CSV OHLC import requires open, high, low, and close columns.");
        }
        validation = finish(
            read_records<storage::OHLCRecord>(
                file, layout, times, parser, clock, parser.observed(), cancellation,
                [&](const core::CsvReader& row, storage::RecordTimestamp timestamp,
                    std::string* fault) -> std::optional<storage::OHLCRecord> {
                    if (!values.complete()) {
                        return std::nullopt;
                    }
                    return candle_row([&](std::size_t i) { return row[i]; }, timestamp, *values.candle, fault);
                }),
            "CSV OHLC import produced no valid records.");
    }

    const auto record_count = static_cast<std::int64_t>(dataset.record_count());
    if (progress) {
        progress(core::Json{{"stage", "importing"},
                            {"downloaded_bytes", file.file_size()},
                            {"expected_bytes", file.file_size()},
                            {"rows", record_count},
                            {"percent", 100}});
    }
    const auto [start, end] = dataset.date_range();
    core::Json statistics{{"rows", record_count},
                          {"columns", static_cast<std::int64_t>(columns.size())},
                          {"detected_format", "csv"},
                          {"detected_schema", dataset.schema().schema_id}};
    statistics.update(validation);
    ImportAdapterResult result{
        provider_id,
        options.imported_symbol.empty() ? symbol_from_source(source) : options.imported_symbol,
        data_type,
        options.timeframe,
        start ? ImportDateTime::from_timestamp(*start) : options.start_datetime.value_or(ImportDateTime{}),
        end ? ImportDateTime::from_timestamp(*end) : options.end_datetime.value_or(ImportDateTime{}),
        std::move(dataset),
        {},
        std::move(statistics),
        core::Json{{"delimiter", std::string(1, detection.delimiter)},
                   {"encoding", detection.encoding},
                   {"data_shape", core::enum_text(detection.data_shape)},
                   {"header_fingerprint", detection.header_fingerprint}},
    };
    return result;
}

}  // namespace tav::providers::imports
