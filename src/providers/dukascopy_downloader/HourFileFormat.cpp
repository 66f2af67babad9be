// providers/dukascopy_downloader/HourFileFormat.cpp
#include "providers/dukascopy_downloader/HourFileFormat.hpp"

#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "core/FreshColumns.hpp"
#include "instruments/InstrumentSpecification.hpp"
#include "instruments/dukascopy_instrument_config.hpp"
#include "providers/dukascopy_downloader/DownloaderLog.hpp"
#include "providers/dukascopy_downloader/StageProfiler.hpp"
#include "providers/provider_sdk/AnswerRanges.hpp"

namespace tav::providers::dukascopy {

namespace {

constexpr std::size_t SAMPLE_RECORDS = 250;

struct Alias {
    std::string_view alias;
    std::string_view target;
};
constexpr Alias SYMBOL_MAP[] = {
    {"GOLD", "XAUUSD"},          {"SILVER", "XAGUSD"},        {"GER30", "DEUIDXEUR"},
    {"GER40", "DEUIDXEUR"},      {"GERMAN30", "DEUIDXEUR"},   {"DAX", "DEUIDXEUR"},
    {"US30", "USA30IDXUSD"},     {"DJ30", "USA30IDXUSD"},     {"DOW", "USA30IDXUSD"},
    {"NAS100", "USATECHIDXUSD"}, {"NASDAQ", "USATECHIDXUSD"}, {"USTEC", "USATECHIDXUSD"},
    {"SPX500", "USA500IDXUSD"},  {"US500", "USA500IDXUSD"},   {"SP500", "USA500IDXUSD"},
    {"UK100", "GBRIDXGBP"},      {"FTSE", "GBRIDXGBP"},       {"JPN225", "JPNIDXJPY"},
    {"NIKKEI", "JPNIDXJPY"},
};

std::uint32_t be32(const std::byte* p) noexcept {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) | (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
}

float be_float(const std::byte* p) noexcept {
    const std::uint32_t bits = be32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double median(std::vector<double>& values) {
    const std::size_t n = values.size();
    std::sort(values.begin(), values.end());
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void log_warning(DownloaderLog* log, std::string_view event, std::string_view address, const std::string& text) {
    if (log != nullptr) {
        log->event({.event = std::string(event), .url = std::string(address), .exception = text});
    }
}

}  // namespace

bool is_generic_forex_symbol(std::string_view symbol) noexcept {
    return symbol.size() == 6 &&
           std::all_of(symbol.begin(), symbol.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string normalize_symbol(std::string_view user_symbol) {
    std::string cleaned;
    for (char c : user_symbol) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '/' || c == '_') {
            continue;
        }
        cleaned.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    for (const auto& [alias, target] : SYMBOL_MAP) {
        if (cleaned == alias) {
            return std::string(target);
        }
    }
    return cleaned;
}

std::string datafeed_symbol(std::string_view user_symbol) {
    std::string symbol = normalize_symbol(user_symbol);
    const bool allowed =
        !symbol.empty() && symbol.size() <= 32 && symbol != "." && symbol != ".." &&
        std::all_of(symbol.begin(), symbol.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        });
    if (!allowed) {
        throw core::ValueError("Unsupported Dukascopy symbol: " + std::string(user_symbol));
    }
    return symbol;
}

std::string hour_file_url(std::string_view base_url, std::string_view symbol, core::UtcTime hour_start) {
    using namespace std::chrono;
    const auto day = floor<days>(hour_start);
    const year_month_day date{day};
    const auto hour = duration_cast<hours>(hour_start - day).count();
    // Checked symbols need no escaping; anything else is escaped rather than trusted.
    std::string segment;
    for (char c : symbol) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
            segment.push_back(c);
        } else {
            segment += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return fmt::format("{}/{}/{:04d}/{:02d}/{:02d}/{:02d}h_ticks.bi5", base_url, segment, static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()) - 1, static_cast<unsigned>(date.day()), hour);
}

std::string decompress_hour_body(std::string_view body, const DecodeLimits& limits) {
    if (body.empty()) {
        return {};
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_auto_decoder(&stream, limits.decoder_memory_bytes, 0) != LZMA_OK) {
        throw UndecodableBodyError("The LZMA decoder could not start");
    }
    struct End {
        lzma_stream* s;
        ~End() { lzma_end(s); }
    } end{&stream};
    std::string out;
    out.resize(std::min<std::size_t>(limits.max_payload_bytes, std::max<std::size_t>(body.size() * 8, 4096)));
    stream.next_in = reinterpret_cast<const std::uint8_t*>(body.data());
    stream.avail_in = body.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    while (true) {
        const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        if (ret == LZMA_STREAM_END) {
            out.resize(stream.total_out);
            return out;
        }
        if (ret == LZMA_MEMLIMIT_ERROR) {
            throw UndecodableBodyError("The hour file needs more decoder memory than allowed");
        }
        if (ret != LZMA_OK) {
            throw UndecodableBodyError(ret == LZMA_BUF_ERROR ? "The hour file is truncated"
                                                             : "The hour file is not a valid LZMA stream");
        }
        if (stream.avail_out == 0) {
            if (out.size() >= limits.max_payload_bytes) {
                throw UndecodableBodyError("The hour file decompresses to more than " +
                                           std::to_string(limits.max_payload_bytes) + " bytes");
            }
            const std::size_t used = out.size();
            out.resize(std::min(limits.max_payload_bytes, used * 2));
            stream.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
            stream.avail_out = out.size() - used;
        }
    }
}

ScaleRules scale_rules(std::string_view symbol) {
    const bool yen = symbol.find("JPY") != std::string_view::npos;
    ScaleRules rules;
    rules.pip_size = yen ? 0.01 : 0.0001;
    const auto& table = instruments::dukascopy_instrument_config();
    const auto found = table.find(std::string(symbol));
    if (found != table.end()) {
        const auto& entry = *found;
        rules.configured_scale = entry["price_scale"].get<int>();
        rules.pip_size = entry["pip_size"].get<double>();
        const std::string asset_class = entry["asset_class"].get<std::string>();
        if (symbol == "XAUUSD") {
            rules.range = {100.0, 20000.0};
        } else if (symbol == "XAGUSD") {
            rules.range = {5.0, 100.0};
        } else if (asset_class == "forex") {
            rules.range = yen ? std::pair{1.0, 300.0} : std::pair{0.2, 3.0};
        } else if (asset_class == "index") {
            rules.range = {100.0, 100000.0};
        }
    } else if (is_generic_forex_symbol(symbol)) {
        // A pair outside the table is judged as the forex pair it resolves to, so a
        // yen pair keeps its three decimals instead of passing at 100000.
        rules.configured_scale = yen ? 1000 : 100000;
        rules.range = yen ? std::pair{1.0, 300.0} : std::pair{0.0001, 100000.0};
    }
    return rules;
}

bool scale_is_realistic(const ScaleRules& rules, std::span<const std::byte> records, int scale) {
    const std::size_t count = std::min(SAMPLE_RECORDS, records.size() / RECORD_SIZE);
    if (count == 0 || scale <= 0) {
        return false;
    }
    std::vector<double> mids;
    std::vector<double> spreads;
    mids.reserve(count);
    spreads.reserve(count);
    std::size_t ordered = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::byte* r = records.data() + i * RECORD_SIZE;
        const double ask = be32(r + 4) / static_cast<double>(scale);
        const double bid = be32(r + 8) / static_cast<double>(scale);
        if (bid <= 0.0 || ask <= 0.0) {
            return false;
        }
        ordered += ask >= bid ? 1 : 0;
        mids.push_back((bid + ask) / 2.0);
        spreads.push_back(ask - bid);
    }
    if (static_cast<double>(ordered) < 0.95 * static_cast<double>(count)) {
        return false;
    }
    const double mid = median(mids);
    const double spread = median(spreads);
    const double widest = std::max(rules.pip_size * 200.0, mid * 0.03);
    return rules.range.first <= mid && mid <= rules.range.second && spread >= 0.0 && spread <= widest;
}

int detect_price_scale(std::string_view symbol, const ScaleRules& rules, std::span<const std::byte> records,
                       DownloaderLog* log, std::string_view log_address) {
    if (rules.configured_scale) {
        // The instrument table's point value is the scale; a price range can
        // not tell 7.8 from 78 for a yen cross, nor follow gold over the years,
        // so the range only warns.
        if (!records.empty() && !scale_is_realistic(rules, records, *rules.configured_scale)) {
            log_warning(log, "PRICE_SCALE_WARNING", log_address,
                        fmt::format("Prices of {} at the instrument's scale {} lie outside the usual range; the "
                                    "scale is kept.",
                                    symbol, *rules.configured_scale));
        }
        return *rules.configured_scale;
    }
    for (int scale : CANDIDATE_SCALES) {
        if (scale_is_realistic(rules, records, scale)) {
            return scale;
        }
    }
    const int fallback = symbol.find("JPY") != std::string_view::npos ? 1000 : 100000;
    log_warning(log, "PRICE_SCALE_WARNING", log_address,
                fmt::format("No candidate scale produced realistic prices for {}; using fallback scale {}.", symbol,
                            fallback));
    return fallback;
}

int price_precision(std::string_view symbol) {
    const ScaleRules rules = scale_rules(symbol);
    if (rules.configured_scale && *rules.configured_scale > 0) {
        // One point of the datafeed is 1 / scale: 100000 gives 5 decimals.
        int decimals = 0;
        for (long long scale = *rules.configured_scale; scale >= 10; scale /= 10) {
            ++decimals;
        }
        return decimals;
    }
    return instruments::price_precision_from_tick_size(rules.pip_size);
}

double price_tick_size(std::string_view symbol) {
    double tick = 1.0;
    for (int i = price_precision(symbol); i > 0; --i) {
        tick /= 10.0;
    }
    return tick;
}

storage::VolumeCapability dukascopy_volume_capability() {
    return storage::VolumeCapability(storage::VolumeSemantics::DERIVED_ACTIVITY, "bid_volume+ask_volume",
                                     storage::VolumeQuality::PROVIDER_DECLARED, std::nullopt,
                                     "Dukascopy bid/ask quote-volume activity; not centralized exchange-traded volume.");
}

std::string log_symbol_url(std::string_view base_url, std::string_view symbol) {
    return std::string(base_url) + "/" + std::string(symbol);
}

ParsedHour parse_ticks(std::string_view symbol, core::UtcTime hour_start, std::string_view payload,
                       DownloaderLog* log, std::string_view log_address, StageProfiler* profiler) {
    ParsedHour parsed;
    parse_ticks_into(parsed, symbol, hour_start, payload, log, log_address, profiler);
    return parsed;
}

void parse_ticks_into(ParsedHour& parsed, std::string_view symbol, core::UtcTime hour_start,
                      std::string_view payload, DownloaderLog* log, std::string_view log_address,
                      StageProfiler* profiler) {
    const std::size_t count = payload.size() / RECORD_SIZE;
    auto& f = parsed.table.frame;
    parsed.volume_capability = dukascopy_volume_capability();
    parsed.price_scale = 0;
    parsed.out_of_hour_records = 0;
    if (count == 0) {
        parsed.table = HourTickTable{};
        return;
    }
    auto stage_started = std::chrono::steady_clock::now();
    auto stage_done = [&](const char* stage) {
        const auto now = std::chrono::steady_clock::now();
        if (profiler != nullptr) {
            profiler->add(stage, std::chrono::duration<double>(now - stage_started).count());
        }
        stage_started = now;
    };
    const std::byte* const records = reinterpret_cast<const std::byte*>(payload.data());
    // Offsets outside the hour would put ticks into a neighbouring hour's coverage.
    std::size_t in_hour = 0;
    for (std::size_t i = 0; i < count; ++i) {
        in_hour += be32(records + i * RECORD_SIZE) < HOUR_MILLISECONDS ? 1 : 0;
    }
    stage_done("binary_tick_unpack");
    parsed.price_scale =
        detect_price_scale(symbol, scale_rules(symbol), std::span(records, count * RECORD_SIZE), log, log_address);
    stage_done("price_scale_detection");

    const double scale = parsed.price_scale;
    if (!f.volume) {
        f.volume.emplace();
    }
    if (!f.bid_volume) {
        f.bid_volume.emplace();
    }
    if (!f.ask_volume) {
        f.ask_volume.emplace();
    }
    auto& bid_volume = *f.bid_volume;
    auto& ask_volume = *f.ask_volume;
    auto& volume = *f.volume;
    // Seven columns of up to 8 MB each: fresh ones are sized for huge pages,
    // since their first-touch page faults outweigh the decoding itself.
    core::size_column_for_overwrite(f.time, in_hour);
    core::size_column_for_overwrite(f.bid, in_hour);
    core::size_column_for_overwrite(f.ask, in_hour);
    core::size_column_for_overwrite(parsed.table.mid, in_hour);
    core::size_column_for_overwrite(bid_volume, in_hour);
    core::size_column_for_overwrite(ask_volume, in_hour);
    core::size_column_for_overwrite(volume, in_hour);
    const core::UtcTimeNs start = core::to_utc_time_ns(hour_start);
    std::size_t row = 0;
    // Prices are whole numbers over the scale, always in range; volumes are floats
    // the body can make infinite, negative or absurd (NaN stays a missing volume).
    // Checked without a branch per record.
    const auto hour_volume_acceptable = [](double v) { return !(v < 0.0) & !(v > LARGEST_ANSWER_VOLUME); };
    bool volumes_in_range = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::byte* r = records + i * RECORD_SIZE;
        const std::uint32_t offset = be32(r);
        if (offset >= HOUR_MILLISECONDS) {
            continue;
        }
        const double ask = be32(r + 4) / scale;
        const double bid = be32(r + 8) / scale;
        const double ask_vol = be_float(r + 12);
        const double bid_vol = be_float(r + 16);
        volumes_in_range &= hour_volume_acceptable(ask_vol) & hour_volume_acceptable(bid_vol);
        f.time[row] = start + std::chrono::milliseconds(offset);
        f.bid[row] = bid;
        f.ask[row] = ask;
        parsed.table.mid[row] = (bid + ask) / 2.0;
        bid_volume[row] = bid_vol;
        ask_volume[row] = ask_vol;
        volume[row] = bid_vol + ask_vol;
        ++row;
    }
    stage_done("tick_object_creation");
    if (!volumes_in_range) {
        parsed.table = HourTickTable{};
        throw UndecodableBodyError("The hour file has volumes out of range");
    }
    parsed.out_of_hour_records = count - in_hour;
    if (parsed.out_of_hour_records > 0) {
        log_warning(log, "OUT_OF_HOUR_RECORDS", log_address,
                    fmt::format("{} records outside the hour were dropped", parsed.out_of_hour_records));
    }
    stage_done("dataframe_creation");
}

}  // namespace tav::providers::dukascopy
