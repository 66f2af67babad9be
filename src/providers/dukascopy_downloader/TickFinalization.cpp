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

core::CandleSeries resample_ticks(const HourTickTable& ticks, std::string_view timeframe) {
    const auto& time = ticks.frame.time;
    // An order of the rows is only made when they are not in time order already.
    std::vector<std::size_t> order;
    const bool sorted = std::is_sorted(time.begin(), time.end());
    if (!sorted) {
        order.resize(ticks.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return time[a] < time[b]; });
    }
    core::CandleSeries out;
    std::optional<core::UtcTimeNs> bucket;
    core::CandleRow row;
    bool any_volume = false;
    double volume = 0.0;
    auto flush = [&] {
        if (bucket) {
            row.volume = any_volume ? std::optional<double>(volume) : std::nullopt;
            out.append(row);
        }
    };
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const std::size_t i = sorted ? k : order[k];
        const auto start = bucket_start(timeframe, time[i]);
        const double mid = ticks.mid[i];
        if (!bucket || start != *bucket) {
            flush();
            bucket = start;
            row = core::CandleRow{core::to_utc_time(start), mid, mid, mid, mid, std::nullopt};
            any_volume = false;
            volume = 0.0;
        } else {
            row.high = std::max(row.high, mid);
            row.low = std::min(row.low, mid);
            row.close = mid;
        }
        if (const double v = volume_at(ticks, i); !std::isnan(v)) {
            any_volume = true;
            volume += v;
        }
    }
    flush();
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

//! Hands the writer one chunk of rows at a time, so its record buffer never
//! holds a whole batch; the chunks are those of writing the batch at once.
void write_by_chunks(storage::OVTBinaryWriter& writer, const storage::VAZATickFrame& frame,
                     storage::VAZATickFrame& slice) {
    const std::size_t chunk = writer.chunk_size();
    if (frame.size() <= chunk) {
        writer.write_dataframe(frame);
        return;
    }
    auto copy = [](const std::vector<double>& from, std::vector<double>& to, std::size_t first, std::size_t last) {
        to.assign(from.begin() + static_cast<std::ptrdiff_t>(first), from.begin() + static_cast<std::ptrdiff_t>(last));
    };
    for (std::size_t first = 0; first < frame.size(); first += chunk) {
        const std::size_t last = std::min(frame.size(), first + chunk);
        slice.time.assign(frame.time.begin() + static_cast<std::ptrdiff_t>(first),
                          frame.time.begin() + static_cast<std::ptrdiff_t>(last));
        copy(frame.bid, slice.bid, first, last);
        copy(frame.ask, slice.ask, first, last);
        const std::pair<const std::optional<std::vector<double>>*, std::optional<std::vector<double>>*> columns[] = {
            {&frame.volume, &slice.volume}, {&frame.bid_volume, &slice.bid_volume}, {&frame.ask_volume, &slice.ask_volume}};
        for (const auto& [from, to] : columns) {
            if (*from) {
                if (!*to) {
                    to->emplace();
                }
                copy(**from, **to, first, last);
            } else {
                to->reset();
            }
        }
        writer.write_dataframe(slice);
    }
}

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
    const auto tick_path = request.tick_folder / (request.symbol + "_" + token + "_ticks.vaza");
    const auto candle_path = request.candle_folder / (request.symbol + "_" + token + "_" + request.timeframe + ".csv");
    const auto tick_csv_path = request.tick_folder / (request.symbol + "_" + token + "_ticks.csv");

    // Counting pass.
    long long counted = 0;
    {
        std::optional<TickKey> last;
        store.iter_dataframes([&](HourTickTable& batch) {
            if (auto key = finalize_batch(batch, request.start, request.end, last)) {
                last = key;
                counted += static_cast<long long>(batch.size());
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
                std::optional<TickKey> last;
                std::optional<core::CandleRow> pending;
                storage::VAZATickFrame slice;
                bool candle_header = true;
                bool tick_header = true;
                store.iter_dataframes([&](HourTickTable& batch) {
                    const auto key = finalize_batch(batch, request.start, request.end, last);
                    if (!key) {
                        return;
                    }
                    last = key;
                    const double batch_started = now_seconds();
                    if (request.trace && !batch.empty()) {
                        request.trace("BATCH_START", iso_text_ns(batch.frame.time.front(), request.zoned), 0.0, "",
                                      0);
                    }
                    if (cancellation.is_cancelled()) {
                        throw FinalizationCancelled{};
                    }
                    write_by_chunks(writer, batch.frame, slice);
                    if (tick_csv_file) {
                        text.clear();
                        append_tick_csv(text, batch, tick_header, request.zoned);
                        tick_header = false;
                        tick_csv_file->writer().write(text);
                    }
                    last_candles_started = now_seconds();
                    auto candles = resample_ticks(batch, request.timeframe);
                    text.clear();
                    if (candle_header) {
                        text += "time,open,high,low,close,volume\n";
                        candle_header = false;
                    }
                    std::size_t first_new = 0;
                    if (pending) {
                        if (candles.size() > 0 && candles.row(0).time == pending->time) {
                            candles.set_row(0, merge_candle_rows(*pending, candles.row(0)));
                        } else {
                            append_candle_csv_row(text, *pending, request.zoned);
                            ++candle_rows;
                        }
                    }
                    for (; first_new + 1 < candles.size(); ++first_new) {
                        append_candle_csv_row(text, candles.row(first_new), request.zoned);
                        ++candle_rows;
                    }
                    pending = candles.row(candles.size() - 1);
                    candle_file.writer().write(text);
                    if (profiler != nullptr) {
                        profiler->add("candle_generation", now_seconds() - last_candles_started);
                    }
                    if (request.trace && !batch.empty()) {
                        request.trace("BATCH_END", iso_text_ns(batch.frame.time.back(), request.zoned),
                                      now_seconds() - batch_started, "", static_cast<long long>(batch.size()));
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
