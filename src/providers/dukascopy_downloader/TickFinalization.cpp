// providers/dukascopy_downloader/TickFinalization.cpp
#include "providers/dukascopy_downloader/TickFinalization.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>

#include <fmt/format.h>

#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/StageProfiler.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"
#include "storage/auxiliary_data_contract.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers::dukascopy {

namespace {

using namespace std::chrono;

//! The finalisation stopped on cancellation; never leaves this file.
struct FinalizationCancelled {};

double now_seconds() { return duration<double>(steady_clock::now().time_since_epoch()).count(); }

std::string csv_time(core::UtcTimeNs t, bool zoned) {
    auto text = iso_text_ns(t, false);
    text[10] = ' ';
    return zoned ? text + "+00:00" : text;
}

//! The datafeed's prices have at most five decimals and a mid one more, so a
//! value is written rounded to eight: the sum of two prices halved shows as
//! 1.14572, not 1.1457199999999998.
std::string number(double value) {
    if (std::isnan(value)) {
        return std::string();
    }
    if (std::isfinite(value) && std::fabs(value) < 1e9) {
        return core::shortest_repr(std::round(value * 1e8) / 1e8);
    }
    return core::shortest_repr(value);
}

double volume_at(const HourTickTable& t, std::size_t i) {
    const auto& f = t.frame;
    if (f.volume) {
        return (*f.volume)[i];
    }
    if (!f.bid_volume && !f.ask_volume) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double bid = f.bid_volume ? (*f.bid_volume)[i] : std::numeric_limits<double>::quiet_NaN();
    const double ask = f.ask_volume ? (*f.ask_volume)[i] : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(bid) && std::isnan(ask)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return (std::isnan(bid) ? 0.0 : bid) + (std::isnan(ask) ? 0.0 : ask);
}

}  // namespace

bool is_supported_timeframe(std::string_view timeframe) noexcept {
    return std::find(TIMEFRAME_KEYS.begin(), TIMEFRAME_KEYS.end(), timeframe) != TIMEFRAME_KEYS.end();
}

core::UtcTimeNs bucket_start(std::string_view timeframe, core::UtcTimeNs t) {
    if (timeframe == "M1") return floor<minutes>(t);
    if (timeframe == "M5") return floor<minutes>(t) - floor<minutes>(t).time_since_epoch() % minutes{5};
    if (timeframe == "M15") return floor<minutes>(t) - floor<minutes>(t).time_since_epoch() % minutes{15};
    if (timeframe == "M30") return floor<minutes>(t) - floor<minutes>(t).time_since_epoch() % minutes{30};
    if (timeframe == "H1") return floor<hours>(t);
    if (timeframe == "H4") return floor<hours>(t) - floor<hours>(t).time_since_epoch() % hours{4};
    const sys_days day = floor<days>(t);
    if (timeframe == "D1") return day;
    if (timeframe == "W1") return day - (weekday{day} - Monday);
    if (timeframe == "MN1") {
        const year_month_day date{day};
        return sys_days{date.year() / date.month() / 1};
    }
    throw core::ValueError("Unsupported Dukascopy timeframe: " + std::string(timeframe));
}

namespace {

//! Candles of mid prices built from tables handed over one after another in
//! time order: a table's rows are taken in time order (stably ordered when
//! they are not), and a bucket stays open across tables until a later one
//! starts, so the candles equal those of the tables joined.
class CandleBuilder {
public:
    explicit CandleBuilder(std::string_view timeframe) : timeframe_(timeframe) {}

    //! Adds the rows of `ticks`; `closed(row)` receives each candle whose bucket ended.
    template <typename Closed>
    void add(const HourTickTable& ticks, Closed&& closed) {
        const auto& time = ticks.frame.time;
        const bool sorted = std::is_sorted(time.begin(), time.end());
        if (!sorted) {
            order_.resize(ticks.size());
            std::iota(order_.begin(), order_.end(), std::size_t{0});
            std::stable_sort(order_.begin(), order_.end(),
                             [&](std::size_t a, std::size_t b) { return time[a] < time[b]; });
        }
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const std::size_t i = sorted ? k : order_[k];
            const auto start = bucket_start(timeframe_, time[i]);
            const double mid = ticks.mid[i];
            if (!bucket_ || start != *bucket_) {
                if (auto done = take_open()) {
                    closed(*done);
                }
                bucket_ = start;
                row_ = core::CandleRow{core::to_utc_time(start), mid, mid, mid, mid, std::nullopt};
            } else {
                row_.high = std::max(row_.high, mid);
                row_.low = std::min(row_.low, mid);
                row_.close = mid;
            }
            if (const double v = volume_at(ticks, i); !std::isnan(v)) {
                any_volume_ = true;
                volume_ += v;
            }
        }
    }

    //! The candle still open, if any; the next row starts a new one.
    std::optional<core::CandleRow> take_open() {
        if (!bucket_) {
            return std::nullopt;
        }
        core::CandleRow done = row_;
        done.volume = any_volume_ ? std::optional<double>(volume_) : std::nullopt;
        bucket_.reset();
        any_volume_ = false;
        volume_ = 0.0;
        return done;
    }

private:
    std::string_view timeframe_;
    std::vector<std::size_t> order_;
    std::optional<core::UtcTimeNs> bucket_;
    core::CandleRow row_;
    bool any_volume_ = false;
    double volume_ = 0.0;
};

}  // namespace

core::CandleSeries resample_ticks(const HourTickTable& ticks, std::string_view timeframe) {
    core::CandleSeries out;
    CandleBuilder builder(timeframe);
    builder.add(ticks, [&](const core::CandleRow& row) { out.append(row); });
    if (auto last = builder.take_open()) {
        out.append(*last);
    }
    return out;
}

core::CandleRow merge_candle_rows(const core::CandleRow& previous, const core::CandleRow& current) {
    core::CandleRow merged = current;
    merged.open = previous.open;
    merged.high = std::max(previous.high, current.high);
    merged.low = std::min(previous.low, current.low);
    merged.volume = previous.volume && current.volume ? std::optional<double>(*previous.volume + *current.volume)
                                                      : std::nullopt;
    return merged;
}

namespace {

//! finalize_batch for a batch already in time order: compacts the kept rows in
//! place, so a staging batch is never held twice.
void finalize_sorted_batch(HourTickTable& batch, core::UtcTimeNs start, core::UtcTimeNs end,
                           const std::optional<TickKey>& previous_last) {
    auto& f = batch.frame;
    const std::size_t n = batch.size();
    auto same = [&](std::size_t a, std::size_t b) {
        return f.time[a] == f.time[b] && f.bid[a] == f.bid[b] && f.ask[a] == f.ask[b];
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (f.time[i] < start || f.time[i] > end) {
            continue;
        }
        // Of equal ticks the last is kept; equal ticks lie among those of the same time.
        bool later_equal = false;
        for (std::size_t j = i + 1; j < n && f.time[j] == f.time[i]; ++j) {
            if (same(i, j)) {
                later_equal = true;
                break;
            }
        }
        if (later_equal || (previous_last && TickKey{f.time[i], f.bid[i], f.ask[i]} == *previous_last)) {
            continue;
        }
        if (kept != i) {
            f.time[kept] = f.time[i];
            f.bid[kept] = f.bid[i];
            f.ask[kept] = f.ask[i];
            batch.mid[kept] = batch.mid[i];
            for (auto* column : {&f.volume, &f.bid_volume, &f.ask_volume}) {
                if (*column) {
                    (**column)[kept] = (**column)[i];
                }
            }
        }
        ++kept;
    }
    f.time.resize(kept);
    f.bid.resize(kept);
    f.ask.resize(kept);
    batch.mid.resize(kept);
    for (auto* column : {&f.volume, &f.bid_volume, &f.ask_volume}) {
        if (*column) {
            (*column)->resize(kept);
        }
    }
}

}  // namespace

std::optional<TickKey> finalize_batch(HourTickTable& batch, core::UtcTimeNs start, core::UtcTimeNs end,
                                      const std::optional<TickKey>& previous_last) {
    const auto& f = batch.frame;
    if (std::is_sorted(f.time.begin(), f.time.end())) {
        finalize_sorted_batch(batch, start, end, previous_last);
        if (batch.empty()) {
            return std::nullopt;
        }
        const auto last = batch.size() - 1;
        return TickKey{f.time[last], f.bid[last], f.ask[last]};
    }
    std::vector<std::size_t> keep;
    keep.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (f.time[i] >= start && f.time[i] <= end) {
            keep.push_back(i);
        }
    }
    std::stable_sort(keep.begin(), keep.end(), [&](std::size_t a, std::size_t b) { return f.time[a] < f.time[b]; });
    auto key = [&](std::size_t i) { return TickKey{f.time[i], f.bid[i], f.ask[i]}; };
    std::vector<std::size_t> rows;
    rows.reserve(keep.size());
    for (std::size_t k = 0; k < keep.size(); ++k) {
        const auto i = keep[k];
        // Of equal ticks the last is kept; equal ticks lie among those of the same time.
        bool later_equal = false;
        for (std::size_t j = k + 1; j < keep.size() && f.time[keep[j]] == f.time[i]; ++j) {
            if (key(keep[j]) == key(i)) {
                later_equal = true;
                break;
            }
        }
        if (!later_equal && !(previous_last && key(i) == *previous_last)) {
            rows.push_back(i);
        }
    }
    HourTickTable out;
    out.reserve(rows.size());
    auto pick = [&](const std::vector<double>& column) {
        std::vector<double> picked;
        picked.reserve(rows.size());
        for (const auto i : rows) picked.push_back(column[i]);
        return picked;
    };
    for (const auto i : rows) out.frame.time.push_back(f.time[i]);
    out.frame.bid = pick(f.bid);
    out.frame.ask = pick(f.ask);
    out.mid = pick(batch.mid);
    if (f.volume) out.frame.volume = pick(*f.volume);
    if (f.bid_volume) out.frame.bid_volume = pick(*f.bid_volume);
    if (f.ask_volume) out.frame.ask_volume = pick(*f.ask_volume);
    batch = std::move(out);
    if (batch.empty()) {
        return std::nullopt;
    }
    const auto last = batch.size() - 1;
    return TickKey{batch.frame.time[last], batch.frame.bid[last], batch.frame.ask[last]};
}

core::Json coverage_segments_json(const std::vector<CoverageSegment>& segments, bool zoned,
                                  const std::optional<std::string>& backend) {
    core::Json out = core::Json::array();
    for (const auto& s : segments) {
        core::Json entry{{"start", iso_text_ns(s.start, zoned)}, {"end", iso_text_ns(s.end, zoned)}};
        if (backend) {
            entry["backend"] = *backend;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void append_candle_csv_row(std::string& out, const core::CandleRow& row, bool zoned) {
    out += csv_time(core::to_utc_time_ns(row.time), zoned);
    out += ',' + number(row.open) + ',' + number(row.high) + ',' + number(row.low) + ',' + number(row.close) + ',';
    if (row.volume) {
        out += number(*row.volume);
    }
    out += '\n';
}

void append_candle_csv(std::string& out, const core::CandleSeries& candles, bool header, bool zoned) {
    if (header) {
        out += "time,open,high,low,close,volume\n";
    }
    for (std::size_t i = 0; i < candles.size(); ++i) {
        append_candle_csv_row(out, candles.row(i), zoned);
    }
}

void append_tick_csv(std::string& out, const HourTickTable& ticks, bool header, bool zoned, std::size_t first,
                     std::size_t last) {
    if (header) {
        out += "time,bid,ask,mid,bid_volume,ask_volume,volume\n";
    }
    const auto& f = ticks.frame;
    for (std::size_t i = first; i < std::min(last, ticks.size()); ++i) {
        out += csv_time(f.time[i], zoned);
        out += ',' + number(f.bid[i]) + ',' + number(f.ask[i]) + ',' + number(ticks.mid[i]) + ',';
        out += (f.bid_volume ? number((*f.bid_volume)[i]) : std::string()) + ',';
        out += (f.ask_volume ? number((*f.ask_volume)[i]) : std::string()) + ',';
        out += number(volume_at(ticks, i));
        out += '\n';
    }
}

namespace {

//! The rows of a staged batch on their way to the tick file writer, handed
//! over a chunk at a time: its parts' rows gather here until a chunk is full,
//! and what is left is written when the batch ends. The chunks are those of
//! writing the whole batch at once, and no more than a chunk is held.
class ChunkCarry {
public:
    explicit ChunkCarry(storage::OVTBinaryWriter& writer) : writer_(writer), chunk_(writer.chunk_size()) {}

    void add(const storage::VAZATickFrame& part) {
        if (rows_.empty()) {
            for (const auto column : {&storage::VAZATickFrame::volume, &storage::VAZATickFrame::bid_volume,
                                      &storage::VAZATickFrame::ask_volume}) {
                if (!(part.*column)) {
                    (rows_.*column).reset();
                } else if (!(rows_.*column)) {
                    (rows_.*column).emplace();
                }
            }
        }
        for (std::size_t first = 0; first < part.size();) {
            const std::size_t last = std::min(part.size(), first + (chunk_ - rows_.size()));
            auto take = [&](const std::vector<double>& from, std::vector<double>& to) {
                to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(first),
                          from.begin() + static_cast<std::ptrdiff_t>(last));
            };
            rows_.time.insert(rows_.time.end(), part.time.begin() + static_cast<std::ptrdiff_t>(first),
                              part.time.begin() + static_cast<std::ptrdiff_t>(last));
            take(part.bid, rows_.bid);
            take(part.ask, rows_.ask);
            for (const auto column : {&storage::VAZATickFrame::volume, &storage::VAZATickFrame::bid_volume,
                                      &storage::VAZATickFrame::ask_volume}) {
                if (part.*column) {
                    take(*(part.*column), *(rows_.*column));
                }
            }
            first = last;
            if (rows_.size() >= chunk_) {
                flush();
            }
        }
    }

    //! Writes the rows gathered so far (the batch's last, shorter chunk).
    void flush() {
        if (rows_.empty()) {
            return;
        }
        writer_.write_dataframe(rows_);
        rows_.time.clear();
        rows_.bid.clear();
        rows_.ask.clear();
        for (const auto column : {&storage::VAZATickFrame::volume, &storage::VAZATickFrame::bid_volume,
                                  &storage::VAZATickFrame::ask_volume}) {
            if (rows_.*column) {
                (rows_.*column)->clear();
            }
        }
    }

private:
    storage::OVTBinaryWriter& writer_;
    std::size_t chunk_;
    storage::VAZATickFrame rows_;
};

//! The published candle file, read a line at a time into a table made for
//! `rows` candles, so the read-back holds no second copy of the file.
core::CandleSeries read_candle_csv(const std::filesystem::path& path, std::size_t rows) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw core::FileNotFoundError("Candle file not found: " + path.string());
    }
    core::CandleSeries out;
    out.reserve(rows);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        core::CsvReader reader(line);
        if (line.empty() || !reader.next()) {
            continue;
        }
        const auto when = core::parse_iso_datetime(reader[0]);
        if (!when) {
            throw core::ValueError("Unreadable candle time: " + std::string(reader[0]));
        }
        auto value = [&](std::size_t i) { return core::parse_double(reader[i]).value_or(std::nan("")); };
        const auto utc = core::UtcTime{when->local_us().time_since_epoch()} -
                         std::chrono::duration_cast<core::Microseconds>(when->utc_offset.value_or(seconds{0}));
        out.append(utc, value(1), value(2), value(3), value(4), core::parse_double(reader[5]));
    }
    return out;
}

}  // namespace

core::Json tick_file_metadata(const FinalizationRequest& request, core::UtcTimeNs start_timestamp,
                              core::UtcTimeNs end_timestamp, long long tick_count) {
    core::Json metadata = core::Json::object();
    metadata["format_version"] = 1;
    metadata["symbol"] = request.symbol;
    metadata["input_symbol"] = request.input_symbol;
    metadata["provider"] = "Dukascopy";
    metadata["timeframe"] = std::string(storage::TICK_SEMANTIC_RESOLUTION);
    metadata["provider_timeframe"] = request.timeframe;
    metadata["data_type"] = "tick";
    metadata["semantic_resolution"] = std::string(storage::TICK_SEMANTIC_RESOLUTION);
    metadata["start_timestamp"] = iso_text_ns(start_timestamp, request.zoned);
    metadata["end_timestamp"] = iso_text_ns(end_timestamp, request.zoned);
    metadata["total_tick_count"] = tick_count;
    metadata["price_precision"] = request.price_precision;
    metadata["application_version"] = "Tavrello";
    for (const auto& [key, value] : request.instrument_metadata.items()) {
        metadata[key] = value;
    }
    // The file declares the precision its prices carry, whatever coarser pip
    // the instrument is quoted in: fills and the axis round to this.
    double tick = 1.0;
    for (int i = request.price_precision; i > 0; --i) {
        tick /= 10.0;
    }
    metadata["price_precision"] = request.price_precision;
    metadata["tick_size"] = tick;
    return metadata;
}

FinalizationResult finalize_staged_ticks(StreamingTickStore& store, const FinalizationRequest& request,
                                         const core::CancellationToken& cancellation, StageProfiler* profiler) {
    const auto token = output_range_token(request.start, request.end);
    // Another provider's file of the same range (an import) keeps its name: this one goes beside it.
    const auto tick_path =
        storage::provider_tick_path(request.tick_folder / (request.symbol + "_" + token + "_ticks.vaza"), "Dukascopy");
    const auto candle_path = request.candle_folder / (request.symbol + "_" + token + "_" + request.timeframe + ".csv");
    const auto tick_csv_path = request.tick_folder / (request.symbol + "_" + token + "_ticks.csv");

    // Counting pass.
    long long counted = 0;
    {
        std::optional<TickKey> last;
        store.iter_batch_parts([&](HourTickTable& part, bool) {
            if (auto key = finalize_batch(part, request.start, request.end, last)) {
                last = key;
                counted += static_cast<long long>(part.size());
            }
        });
    }
    FinalizationResult result;
    if (counted == 0) {
        return result;
    }

    const auto& segments = request.coverage_segments;
    core::Json metadata = tick_file_metadata(request, segments.empty() ? request.start : segments.front().start,
                                             segments.empty() ? request.end : segments.back().end, counted);
    metadata["coverage_segments"] = coverage_segments_json(segments, request.zoned);
    metadata["coverage_semantics"] = "resolved_hourly_v1";
    metadata["backend"] = request.backend;
    metadata["backend_coverage_segments"] = coverage_segments_json(segments, request.zoned, request.backend);

    std::filesystem::create_directories(request.candle_folder);
    std::filesystem::create_directories(request.tick_folder);
    const auto part = core::AtomicFileOptions{}.with_temp_name(core::temp_names::suffix(".part"));
    core::AtomicFile candle_file(candle_path, part);
    std::optional<core::AtomicFile> tick_csv_file;
    if (request.generate_tick_csv) {
        tick_csv_file.emplace(tick_csv_path, part);
    }

    storage::VAZAPublishOptions options;
    options.expected_symbol = request.symbol;
    options.expected_provider = "Dukascopy";
    options.coordinator = request.coordinator;
    const double write_started = now_seconds();
    double last_candles_started = write_started;
    std::size_t candle_rows = 0;
    std::string text;
    try {
        const auto publication = storage::publish_vaza(
            tick_path, metadata,
            [&](storage::OVTBinaryWriter& writer) {
                // A staging batch is written a part at a time, as the store hands
                // it over (an hour of a download), with the same outputs as the
                // whole batch: the writer's chunks gather across its parts, and
                // its candles are built across them, the last one carried to the
                // next batch.
                std::optional<TickKey> last;
                std::optional<core::CandleRow> pending;
                ChunkCarry chunks(writer);
                CandleBuilder builder(request.timeframe);
                bool candle_header = true;
                bool tick_header = true;
                bool batch_open = false;
                bool first_candle_of_batch = true;
                double batch_started = 0.0;
                long long batch_ticks = 0;
                core::UtcTimeNs batch_last_time{};
                // The first candle of a batch continues the one carried over when
                // both are of one bucket; a batch's last candle is carried on.
                auto candle = [&](core::CandleRow row, bool last_of_batch) {
                    if (first_candle_of_batch) {
                        first_candle_of_batch = false;
                        if (pending) {
                            if (row.time == pending->time) {
                                row = merge_candle_rows(*pending, row);
                            } else {
                                append_candle_csv_row(text, *pending, request.zoned);
                                ++candle_rows;
                            }
                            pending.reset();
                        }
                    }
                    if (last_of_batch) {
                        pending = row;
                    } else {
                        append_candle_csv_row(text, row, request.zoned);
                        ++candle_rows;
                    }
                };
                store.iter_batch_parts([&](HourTickTable& part, bool batch_ends) {
                    if (const auto key = finalize_batch(part, request.start, request.end, last)) {
                        last = key;
                        if (!batch_open) {
                            batch_open = true;
                            first_candle_of_batch = true;
                            batch_started = now_seconds();
                            batch_ticks = 0;
                            if (request.trace) {
                                request.trace("BATCH_START", iso_text_ns(part.frame.time.front(), request.zoned),
                                              0.0, "", 0);
                            }
                        }
                        if (cancellation.is_cancelled()) {
                            throw FinalizationCancelled{};
                        }
                        chunks.add(part.frame);
                        if (tick_csv_file) {
                            text.clear();
                            append_tick_csv(text, part, tick_header, request.zoned);
                            tick_header = false;
                            tick_csv_file->writer().write(text);
                        }
                        last_candles_started = now_seconds();
                        text.clear();
                        if (candle_header) {
                            text += "time,open,high,low,close,volume\n";
                            candle_header = false;
                        }
                        builder.add(part, [&](const core::CandleRow& row) { candle(row, false); });
                        candle_file.writer().write(text);
                        if (profiler != nullptr) {
                            profiler->add("candle_generation", now_seconds() - last_candles_started);
                        }
                        batch_ticks += static_cast<long long>(part.size());
                        batch_last_time = part.frame.time.back();
                    }
                    if (batch_ends && batch_open) {
                        batch_open = false;
                        chunks.flush();
                        text.clear();
                        if (auto open = builder.take_open()) {
                            candle(*open, true);
                        }
                        candle_file.writer().write(text);
                        if (request.trace) {
                            request.trace("BATCH_END", iso_text_ns(batch_last_time, request.zoned),
                                          now_seconds() - batch_started, "", batch_ticks);
                        }
                    }
                });
                if (static_cast<long long>(writer.tick_count()) != counted) {
                    throw core::ValueError("VAZA finalization count changed between canonicalization passes.");
                }
                if (cancellation.is_cancelled()) {
                    throw FinalizationCancelled{};
                }
                if (pending) {
                    text.clear();
                    append_candle_csv_row(text, *pending, request.zoned);
                    ++candle_rows;
                    candle_file.writer().write(text);
                }
            },
            options);
        result.validation = publication.summary;
    } catch (const FinalizationCancelled&) {
        return FinalizationResult{};  // the part files go with their owners
    }
    candle_file.commit();
    if (request.trace) {
        request.trace("ATOMIC_PUBLICATION", "", 0.0, "OK", 0);
    }
    if (tick_csv_file) {
        tick_csv_file->commit();
        result.tick_csv_path = tick_csv_path;
    }
    result.binary_path = tick_path;
    result.candle_path = candle_path;
    result.vaza_write_seconds = now_seconds() - write_started;
    result.candle_csv_write_seconds = now_seconds() - last_candles_started;
    result.candles = read_candle_csv(candle_path, candle_rows);
    return result;
}

}  // namespace tav::providers::dukascopy
