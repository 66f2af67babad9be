// providers/rezir_downloader/RezirTools.cpp
#include "providers/rezir_downloader/RezirTools.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

#include <fmt/format.h>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "providers/rezir_downloader/RezirWorkerPool.hpp"

namespace tav::providers::rezir {

namespace {

using namespace std::chrono;

enum class Period { HOUR, DAY, MONTH, YEAR };

struct Civil {
    int year;
    unsigned month;
    unsigned day;
    long hour;
};

Civil civil(core::UtcTime t) {
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            static_cast<long>(duration_cast<hours>(t - day).count())};
}

core::UtcTime first_period(core::UtcTime t, Period period) {
    const auto c = civil(t);
    switch (period) {
        case Period::HOUR:
            return floor<hours>(t);
        case Period::DAY:
            return floor<days>(t);
        case Period::MONTH:
            return sys_days{year{c.year} / month{c.month} / 1};
        case Period::YEAR:
            return sys_days{year{c.year} / January / 1};
    }
    return t;
}

core::UtcTime next_period(core::UtcTime t, Period period) {
    const auto c = civil(t);
    switch (period) {
        case Period::HOUR:
            return t + hours{1};
        case Period::DAY:
            return t + days{1};
        case Period::MONTH:
            return sys_days{(year{c.year} / month{c.month} / 1) + months{1}};
        case Period::YEAR:
            return sys_days{year{c.year + 1} / January / 1};
    }
    return t;
}

double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

double seconds_since(steady_clock::time_point from) { return duration<double>(steady_clock::now() - from).count(); }

}  // namespace

std::vector<RezirChunkJob> ChunkPlanner::plan(const std::string& instrument, core::UtcTime start, core::UtcTime end,
                                              std::string_view interval, std::string_view side) const {
    const std::string key = core::ascii_lower(interval);
    Period period;
    std::string job_interval;
    if (key == "1t" || key == "tick" || key == "ticks") {
        period = Period::HOUR;
        job_interval = "tick";
    } else if (key == "1" || key == "m1" || key == "minute") {
        period = Period::DAY;
        job_interval = "minute";
    } else if (key == "1h" || key == "h1" || key == "hour") {
        period = Period::MONTH;
        job_interval = "hour";
    } else if (key == "1d" || key == "d1" || key == "day") {
        period = Period::YEAR;
        job_interval = "day";
    } else {
        throw core::ValueError("Unsupported Rezir interval: " + key);
    }
    std::vector<RezirChunkJob> jobs;
    for (auto at = first_period(start, period); at <= end; at = next_period(at, period)) {
        const auto c = civil(at);
        RezirChunkJob job;
        job.index = static_cast<int>(jobs.size());
        job.interval = job_interval;
        job.instrument = instrument;
        job.start = at;
        job.end = next_period(at, period);
        switch (period) {
            case Period::HOUR:
                job.path = fmt::format("/ticks/{}/{}/{}/{}/{}", instrument, c.year, c.month, c.day, c.hour);
                break;
            case Period::DAY:
                job.path = fmt::format("/candles/minute/{}/{}/{}/{}/{}", instrument, side, c.year, c.month, c.day);
                break;
            case Period::MONTH:
                job.path = fmt::format("/candles/trade/hour/{}/{}/{}/{}", instrument, side, c.year, c.month);
                break;
            case Period::YEAR:
                job.path = fmt::format("/candles/trade/day/{}/{}/{}", instrument, side, c.year);
                break;
        }
        job.cache_key = job.path;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

HistoryService::HistoryService(TickService& tick_service, const ChunkPlanner& chunk_planner, int worker_count)
    : tick_service_(tick_service), chunk_planner_(chunk_planner), worker_count_(std::max(1, worker_count)) {}

std::pair<RezirTickTable, DownloadMetrics> HistoryService::download_ticks(
    const std::string& instrument, core::UtcTime start, core::UtcTime end,
    const HistoryProgressCallback& progress_callback) {
    const auto started = steady_clock::now();
    const auto jobs = chunk_planner_.plan(instrument, start, end, "tick");
    if (jobs.empty()) {
        return {RezirTickTable{}, DownloadMetrics{}};
    }
    const auto n = static_cast<long long>(jobs.size());
    const auto report = [&](core::Json record) {
        if (progress_callback) {
            progress_callback(record);
        }
    };
    report({{"stage", "planning"},
            {"backend", "REZIR"},
            {"message", fmt::format("[REZIR] Planned {} tick chunks", n)},
            {"percent", 0},
            {"total_requests", n},
            {"requests_sent", 0}});

    struct Finished {
        std::size_t job = 0;
        std::optional<TickFetch> fetch;
        double seconds = 0.0;
        std::exception_ptr error;
    };
    struct Channel {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Finished> finished;
    };
    auto channel = std::make_shared<Channel>();
    std::vector<std::optional<RezirTickTable>> tables(jobs.size());
    DownloadMetrics metrics;
    metrics.request_count = n;
    std::exception_ptr failure;
    {
        RezirWorkerPool pool(worker_count_);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            pool.submit([this, channel, &jobs, i] {
                Finished done;
                done.job = i;
                const auto t0 = steady_clock::now();
                try {
                    done.fetch = tick_service_.fetch(jobs[i]);
                } catch (...) {
                    done.error = std::current_exception();
                }
                done.seconds = seconds_since(t0);
                {
                    std::lock_guard lock(channel->mutex);
                    channel->finished.push_back(std::move(done));
                }
                channel->ready.notify_one();
            });
        }
        for (long long done = 0; done < n;) {
            Finished item;
            {
                std::unique_lock lock(channel->mutex);
                channel->ready.wait(lock, [&] { return !channel->finished.empty(); });
                item = std::move(channel->finished.front());
                channel->finished.pop_front();
            }
            ++done;
            if (item.error) {
                if (!failure) {
                    failure = item.error;
                }
                continue;
            }
            metrics.downloaded_bytes += item.fetch->bytes;
            metrics.retry_count += item.fetch->attempt - 1;
            metrics.decode_seconds += item.seconds;
            if (!item.fetch->ticks.empty()) {
                tables[item.job] = std::move(item.fetch->ticks);
            }
            report({{"stage", "downloading"},
                    {"backend", "REZIR"},
                    {"message", fmt::format("[REZIR] Downloaded chunk {}/{}", done, n)},
                    {"percent", static_cast<long long>(std::floor(static_cast<double>(done) / n * 80.0))},
                    {"request_index", done},
                    {"requests_sent", done},
                    {"total_requests", n},
                    {"downloaded_bytes", metrics.downloaded_bytes},
                    {"retry_count", metrics.retry_count},
                    {"current_url", jobs[item.job].path}});
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    metrics.elapsed_seconds = seconds_since(started);

    RezirTickTable joined;
    for (const auto& table : tables) {
        if (!table) {
            continue;
        }
        for (std::size_t i = 0; i < table->size(); ++i) {
            if (table->time[i] < start || table->time[i] > end) {
                continue;
            }
            joined.time.push_back(table->time[i]);
            joined.bid.push_back(table->bid[i]);
            joined.ask.push_back(table->ask[i]);
            joined.mid.push_back(table->mid[i]);
            joined.bid_volume.push_back(table->bid_volume[i]);
            joined.ask_volume.push_back(table->ask_volume[i]);
            joined.volume.push_back(table->volume[i]);
        }
    }
    std::vector<std::size_t> order(joined.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return joined.time[a] < joined.time[b]; });
    RezirTickTable out;
    out.reserve(order.size());
    for (const std::size_t i : order) {
        const bool repeats = !out.empty() && out.time.back() == joined.time[i] && out.bid.back() == joined.bid[i] &&
                             out.ask.back() == joined.ask[i];
        if (repeats) {
            // The later row of a repeat wins.
            out.mid.back() = joined.mid[i];
            out.bid_volume.back() = joined.bid_volume[i];
            out.ask_volume.back() = joined.ask_volume[i];
            out.volume.back() = joined.volume[i];
            continue;
        }
        out.time.push_back(joined.time[i]);
        out.bid.push_back(joined.bid[i]);
        out.ask.push_back(joined.ask[i]);
        out.mid.push_back(joined.mid[i]);
        out.bid_volume.push_back(joined.bid_volume[i]);
        out.ask_volume.push_back(joined.ask_volume[i]);
        out.volume.push_back(joined.volume[i]);
    }
    return {std::move(out), metrics};
}

storage::VAZATickFrame tick_frame(const RezirTickTable& ticks) {
    storage::VAZATickFrame frame;
    frame.time.reserve(ticks.size());
    for (const auto t : ticks.time) {
        frame.time.push_back(core::to_utc_time_ns(t));
    }
    frame.bid = ticks.bid;
    frame.ask = ticks.ask;
    frame.volume = ticks.volume;
    return frame;
}

core::Json ValidationFramework::compare_ticks(const storage::VAZATickFrame& legacy,
                                              const storage::VAZATickFrame& rezir) const {
    const auto sorted = [](const storage::VAZATickFrame& frame) {
        std::vector<std::size_t> order(frame.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return frame.time[a] < frame.time[b]; });
        return order;
    };
    const auto l = sorted(legacy);
    const auto r = sorted(rezir);
    const auto ln = static_cast<long long>(legacy.size());
    const auto rn = static_cast<long long>(rezir.size());
    core::Json out = core::Json::object();
    out["legacy_tick_count"] = ln;
    out["rezir_tick_count"] = rn;
    out["tick_count_delta"] = rn - ln;
    // The reduced Rezir table is the sorted one, so this holds unless its times cannot be ordered.
    out["ordering_ok"] = std::is_sorted(r.begin(), r.end(), [&](std::size_t a, std::size_t b) {
        return rezir.time[a] < rezir.time[b];
    });
    out["first_timestamp_match"] = ln > 0 && rn > 0 && legacy.time[l.front()] == rezir.time[r.front()];
    out["last_timestamp_match"] = ln > 0 && rn > 0 && legacy.time[l.back()] == rezir.time[r.back()];
    long long missing_in_rezir = 0;
    long long missing_in_legacy = 0;
    long long price_mismatches = 0;
    long long volume_mismatches = 0;
    if (ln == 0 || rn == 0) {
        missing_in_rezir = ln;
        missing_in_legacy = rn;
    } else {
        const bool volumes = legacy.volume.has_value() && rezir.volume.has_value();
        const auto volume_of = [](const storage::VAZATickFrame& f, std::size_t i) {
            const double v = (*f.volume)[i];
            return std::isnan(v) ? 0.0 : v;
        };
        // A merge on equal times: every pair of rows sharing a time is compared.
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < l.size() || j < r.size()) {
            if (j == r.size() || (i < l.size() && legacy.time[l[i]] < rezir.time[r[j]])) {
                ++missing_in_rezir;
                ++i;
                continue;
            }
            if (i == l.size() || rezir.time[r[j]] < legacy.time[l[i]]) {
                ++missing_in_legacy;
                ++j;
                continue;
            }
            const auto t = legacy.time[l[i]];
            std::size_t i_end = i;
            std::size_t j_end = j;
            while (i_end < l.size() && legacy.time[l[i_end]] == t) ++i_end;
            while (j_end < r.size() && rezir.time[r[j_end]] == t) ++j_end;
            for (std::size_t a = i; a < i_end; ++a) {
                for (std::size_t b = j; b < j_end; ++b) {
                    if (round_to(legacy.bid[l[a]], 10) != round_to(rezir.bid[r[b]], 10) ||
                        round_to(legacy.ask[l[a]], 10) != round_to(rezir.ask[r[b]], 10)) {
                        ++price_mismatches;
                    }
                    if (volumes && round_to(volume_of(legacy, l[a]), 10) != round_to(volume_of(rezir, r[b]), 10)) {
                        ++volume_mismatches;
                    }
                }
            }
            i = i_end;
            j = j_end;
        }
    }
    out["missing_in_rezir"] = missing_in_rezir;
    out["missing_in_legacy"] = missing_in_legacy;
    out["price_mismatches"] = price_mismatches;
    out["volume_mismatches"] = volume_mismatches;
    return out;
}

core::Json BenchmarkFramework::summarize(const std::string& backend, const DownloadMetrics& metrics,
                                         long long tick_count, long long memory_peak_bytes) const {
    const double elapsed = std::max(metrics.elapsed_seconds, 0.001);
    core::Json out = core::Json::object();
    out["backend"] = backend;
    out["request_count"] = metrics.request_count;
    out["downloaded_bytes"] = metrics.downloaded_bytes;
    out["retry_count"] = metrics.retry_count;
    out["elapsed_seconds"] = dukascopy::round6(metrics.elapsed_seconds);
    out["decode_seconds"] = dukascopy::round6(metrics.decode_seconds);
    out["write_seconds"] = dukascopy::round6(metrics.write_seconds);
    out["tick_count"] = tick_count;
    out["ticks_per_second"] = round_to(static_cast<double>(tick_count) / elapsed, 3);
    out["bytes_per_second"] = round_to(static_cast<double>(metrics.downloaded_bytes) / elapsed, 3);
    out["memory_peak_bytes"] = memory_peak_bytes;
    return out;
}

}  // namespace tav::providers::rezir
