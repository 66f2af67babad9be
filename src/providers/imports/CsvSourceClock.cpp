// providers/imports/CsvSourceClock.cpp
#include "providers/imports/CsvSourceClock.hpp"

#include "core/AsciiText.hpp"
#include "core/MarketIdentifiers.hpp"
#include "core/TimeZones.hpp"

namespace tav::providers::imports {

storage::RecordTimestamp record_timestamp(const ImportDateTime& value) {
    return value.utc_offset ? storage::RecordTimestamp::aware(value.utc())
                            : storage::RecordTimestamp::naive(value.wall_clock);
}

std::optional<std::chrono::seconds> fixed_utc_offset(std::string_view text) {
    text = core::trim_ascii(text);
    for (const std::string_view prefix : {"UTC", "GMT"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            text.remove_prefix(prefix.size());
            break;
        }
    }
    if (text.empty() || (text.front() != '+' && text.front() != '-')) {
        return std::nullopt;
    }
    const int sign = text.front() == '-' ? -1 : 1;
    text.remove_prefix(1);
    int hours = 0;
    int minutes = 0;
    std::size_t i = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 2; ++i, ++digits) {
        hours = hours * 10 + (text[i] - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && text[i] == ':') {
        ++i;
    }
    digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 2; ++i, ++digits) {
        minutes = minutes * 10 + (text[i] - '0');
    }
    if (i != text.size() || hours > 14 || minutes > 59) {
        return std::nullopt;
    }
    return std::chrono::seconds{sign * (hours * 3600 + minutes * 60)};
}

CsvSourceClock::CsvSourceClock(std::string_view zone_name) {
    const std::string_view name = core::trim_ascii(zone_name);
    if (name.empty() || name == "UTC" || name == "Etc/UTC" || name == "GMT" || name == "Etc/GMT" || name == "Z") {
        return;
    }
    if (const date::time_zone* zone = core::find_zone(name); zone != nullptr && zone != &core::utc_zone()) {
        zone_ = zone;
    } else if (const auto offset = fixed_utc_offset(name); offset && offset->count() != 0) {
        fixed_ = offset;
    }
}

storage::RecordTimestamp CsvSourceClock::stamp(const ImportDateTime& value) const {
    if (value.utc_offset || !converts()) {
        return record_timestamp(value);
    }
    return storage::RecordTimestamp::aware(
        core::UtcTime{value.wall_clock.time_since_epoch() - offset_at(value.wall_clock)});
}

std::chrono::seconds CsvSourceClock::offset_at(core::LocalTime wall_clock) const {
    if (fixed_) {
        return *fixed_;
    }
    const auto hour = std::chrono::floor<std::chrono::hours>(wall_clock);
    if (!cached_ || hour != hour_) {
        const date::local_seconds local{std::chrono::duration_cast<std::chrono::seconds>(hour.time_since_epoch())};
        const date::local_info info = zone_->get_info(local);
        offset_ = info.result == date::local_info::ambiguous ? info.second.offset : info.first.offset;
        hour_ = hour;
        cached_ = true;
    }
    return offset_;
}

std::string stored_timezone(const ImportOptions& options) {
    const std::string zone(core::trim_ascii(options.timezone.timezone_name));
    const auto exchange = options.exchange_id.member().value_or(core::ExchangeId::UNKNOWN);
    const auto market = options.market_id.member().value_or(core::MarketId::UNKNOWN);
    if (exchange == core::ExchangeId::NSE || exchange == core::ExchangeId::BSE || market == core::MarketId::NSE ||
        market == core::MarketId::BSE) {
        return "Asia/Kolkata";
    }
    const bool local_exchange = exchange != core::ExchangeId::UNKNOWN && exchange != core::ExchangeId::FOREX_VIRTUAL &&
                                market != core::MarketId::FOREX && !std::string_view(zone).starts_with("Etc/") &&
                                core::find_zone(zone) != nullptr;
    return local_exchange ? zone : std::string("UTC");
}

}  // namespace tav::providers::imports
