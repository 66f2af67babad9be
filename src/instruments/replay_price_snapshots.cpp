// instruments/replay_price_snapshots.cpp
#include "instruments/replay_price_snapshots.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>

#include "core/IsoTime.hpp"
#include "instruments/ReplayContextError.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

namespace {

std::optional<double> field(const storage::TickRecord& r, std::string_view name) {
    if (name == "bid") {
        return r.bid;
    }
    if (name == "ask") {
        return r.ask;
    }
    if (name == "volume") {
        return r.volume;
    }
    return std::nullopt;
}

std::optional<double> field(const storage::OHLCRecord& r, std::string_view name) {
    if (name == "open") {
        return r.open;
    }
    if (name == "high") {
        return r.high;
    }
    if (name == "low") {
        return r.low;
    }
    if (name == "close") {
        return r.close;
    }
    if (name == "volume") {
        return r.volume;
    }
    return std::nullopt;
}

std::optional<double> field(const storage::UniversalRecord& r, std::string_view name) {
    const auto found = r.values.find(name);
    return found == r.values.end() ? std::nullopt : stored_number(&found->second);
}

template <class Record>
double required(const Record& r, std::string_view name, std::string_view message_name) {
    const std::optional<double> value = field(r, name);
    if (!value) {
        throw ReplayContextError("Replay record is missing required " + std::string(message_name) + " data.");
    }
    return *value;
}

//! The replay-event segments of the local date held last, found once per date.
class SessionSegments {
public:
    explicit SessionSegments(const ReplayInstrumentContext& context) : context_(context) {}

    //! The first replay-event segment of the instant's own local date that holds it.
    const TradingSession* holding(core::UtcTime instant) {
        const Date date = context_.trading_date(instant);
        if (!date_ || *date_ != date) {
            schedule_ = context_.calendar().session_schedule(date);
            date_ = date;
        }
        for (const auto& segment : schedule_.segments) {
            if (segment.allows_replay_events && segment.contains(instant)) {
                return &segment;
            }
        }
        return nullptr;
    }

private:
    const ReplayInstrumentContext& context_;
    std::optional<Date> date_;
    TradingSessionSchedule schedule_;
};

class SnapshotBuilder {
public:
    explicit SnapshotBuilder(const ReplayInstrumentContext& context)
        : context_(context),
          mode_(context.capabilities().mode),
          reject_(context.out_of_session_policy() == OutOfSessionPolicy::REJECT),
          segments_(context) {}

    template <class Record>
    void add(const Record& record, std::vector<ReplayPriceSnapshot>& out) {
        const core::UtcTime instant = context_.canonical_timestamp(record.timestamp);
        if (previous_ && instant < *previous_) {
            throw ReplayContextError("Dataset records are not chronologically ordered.");
        }
        previous_ = instant;

        ReplayPriceSnapshot& snapshot = out.emplace_back();
        snapshot.mode = mode_;
        snapshot.timestamp = instant;
        snapshot.source_timeframe = context_.source_timeframe();
        if (const TradingSession* segment = segments_.holding(instant)) {
            snapshot.session_label = segment->label;
        } else {
            if (reject_) {
                throw ReplayContextError("Replay record " + core::format_iso_utc(instant, core::IsoPrecision::AUTO) +
                                         " is outside the declared " + context_.calendar_id() + " session.");
            }
            snapshot.out_of_session = true;
            snapshot.session_label = OUT_OF_SESSION_LABEL;
        }

        switch (mode_) {
            case ReplayDataMode::BID_ASK_TICK: {
                const double bid = required(record, "bid", "bid");
                const double ask = required(record, "ask", "ask");
                snapshot.bid = bid;
                snapshot.ask = ask;
                snapshot.last = (bid + ask) / 2.0;
                break;
            }
            case ReplayDataMode::TRADE_TICK:
                for (const std::string_view name : {"last", "price", "trade_price"}) {
                    if ((snapshot.last = field(record, name))) {
                        break;
                    }
                }
                if (!snapshot.last) {
                    throw ReplayContextError("Replay record is missing required last price data.");
                }
                break;
            case ReplayDataMode::OHLCV_BAR:
                snapshot.open = required(record, "open", "open");
                snapshot.high = required(record, "high", "high");
                snapshot.low = required(record, "low", "low");
                snapshot.close = required(record, "close", "close");
                snapshot.last = snapshot.close;
                break;
        }
        snapshot.volume = field(record, "volume");
    }

private:
    const ReplayInstrumentContext& context_;
    ReplayDataMode mode_;
    bool reject_;
    SessionSegments segments_;
    std::optional<core::UtcTime> previous_;
};

//! Aware or naive for a date-time value; nothing for every other kind.
std::optional<bool> awareness(const storage::TimeValue& value) {
    if (value.get_if<core::LocalTime>() != nullptr) {
        return false;
    }
    if (value.get_if<core::UtcTime>() != nullptr || value.get_if<core::UtcTimeNs>() != nullptr ||
        value.get_if<storage::OffsetDateTime>() != nullptr) {
        return true;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ReplayPriceSnapshot> snapshots_from_dataset(const storage::UniversalDataset& dataset,
                                                        const ReplayInstrumentContext& context) {
    std::vector<ReplayPriceSnapshot> out;
    dataset.visit_records([&](auto records) {
        if (!records.empty()) {
            const bool aware = records.front().timestamp.is_aware();
            for (const auto& record : records) {
                if (record.timestamp.is_aware() != aware) {
                    throw ReplayContextError("Dataset mixes offset-aware and offset-naive timestamps.");
                }
            }
        }
        SnapshotBuilder builder(context);
        out.reserve(records.size());
        for (const auto& record : records) {
            builder.add(record, out);
        }
    });
    return out;
}

std::vector<core::UtcTime> canonicalize_datetime_values(std::span<const storage::TimeValue> values,
                                                        const ReplayInstrumentContext& context) {
    std::optional<bool> seen;
    for (const auto& value : values) {
        const std::optional<bool> aware = awareness(value);
        if (aware && seen && *aware != *seen) {
            throw ReplayContextError("Timestamp sequence mixes offset-aware and offset-naive values.");
        }
        if (aware) {
            seen = aware;
        }
    }
    std::vector<core::UtcTime> out;
    out.reserve(values.size());
    for (const auto& value : values) {
        out.push_back(context.canonical_timestamp(value));
    }
    return out;
}

core::UtcTime timeframe_bucket_start(core::UtcTime timestamp, std::string_view timeframe,
                                     const ReplayInstrumentContext& context) {
    ReplayTimeframeBuckets buckets(context, timeframe);
    return buckets.bucket_start(timestamp);
}

core::UtcTime timeframe_bucket_start(const storage::TimeValue& timestamp, std::string_view timeframe,
                                     const ReplayInstrumentContext& context) {
    return timeframe_bucket_start(context.canonical_timestamp(timestamp), timeframe, context);
}

std::vector<ReplayPriceSnapshot> aggregate_snapshots(std::span<const ReplayPriceSnapshot> snapshots,
                                                     std::string_view timeframe,
                                                     const ReplayInstrumentContext& context) {
    ReplayTimeframeBuckets buckets(context, timeframe);
    std::vector<ReplayPriceSnapshot> bars;
    for (const auto& snapshot : snapshots) {
        double open = 0;
        double high = 0;
        double low = 0;
        double close = 0;
        if (snapshot.open && snapshot.high && snapshot.low && snapshot.close) {
            open = *snapshot.open;
            high = *snapshot.high;
            low = *snapshot.low;
            close = *snapshot.close;
        } else if (snapshot.last) {
            open = high = low = close = *snapshot.last;
        } else {
            throw ReplayContextError("Replay snapshot has no price that can be bar-aggregated.");
        }

        const core::UtcTime start = buckets.bucket_start(snapshot.timestamp);
        if (bars.empty() || bars.back().timestamp != start) {
            ReplayPriceSnapshot& bar = bars.emplace_back();
            bar.mode = ReplayDataMode::OHLCV_BAR;
            bar.timestamp = start;
            bar.open = open;
            bar.high = high;
            bar.low = low;
            bar.close = close;
            bar.last = close;
            bar.volume = snapshot.volume;
            bar.source_timeframe = std::string(timeframe);
            bar.out_of_session = snapshot.out_of_session;
            bar.session_label = snapshot.session_label;
            continue;
        }
        ReplayPriceSnapshot& bar = bars.back();
        bar.high = std::max(*bar.high, high);
        bar.low = std::min(*bar.low, low);
        bar.close = close;
        bar.last = close;
        bar.volume = bar.volume && snapshot.volume ? std::optional(*bar.volume + *snapshot.volume) : std::nullopt;
        bar.out_of_session = bar.out_of_session || snapshot.out_of_session;
        if (bar.session_label != snapshot.session_label) {
            bar.session_label = MIXED_SESSION_LABEL;
        }
    }
    return bars;
}

}  // namespace tav::instruments
