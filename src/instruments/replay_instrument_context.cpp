// instruments/replay_instrument_context.cpp
#include "instruments/replay_instrument_context.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "core/NumberText.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"

namespace tav::instruments {

namespace {

bool nonzero_volume(const core::Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return !std::isnan(number) && number != 0.0;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_string()) {
        const auto number = core::parse_double(value.get_ref<const std::string&>());
        return number && !std::isnan(*number) && *number != 0.0;
    }
    return false;
}

bool nonzero_volume(const std::optional<double>& value) {
    return value && !std::isnan(*value) && *value != 0.0;
}

//! Whether some record carries a volume other than zero (missing entries do not count).
bool any_nonzero_volume(const storage::UniversalDataset& dataset) {
    bool found = false;
    dataset.visit_records([&found](auto records) {
        using Record = typename decltype(records)::value_type;
        for (const auto& record : records) {
            if constexpr (std::is_same_v<Record, storage::UniversalRecord>) {
                const auto it = record.values.find("volume");
                found = it != record.values.end() && nonzero_volume(it->second);
            } else {
                found = nonzero_volume(record.volume);
            }
            if (found) {
                return;
            }
        }
    });
    return found;
}

}  // namespace

ReplayDataCapabilities capabilities_for_dataset(const storage::UniversalDataset& dataset) {
    const storage::RecordSchema& schema = dataset.schema();
    std::set<std::string, std::less<>> names;
    for (const auto& field : schema.fields) {
        std::string name = field.name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.insert(std::move(name));
    }
    const auto has = [&names](std::string_view name) { return names.contains(name); };
    using storage::UniversalRecordType;
    const UniversalRecordType record_type = schema.record_type.member().value_or(UniversalRecordType::UNKNOWN);

    const bool bid_ask = has("bid") && has("ask");
    const bool bars = has("open") && has("high") && has("low") && has("close");
    const bool trade_price = has("last") || has("price") || has("trade_price");

    // Later maps win: extra metadata, then provenance, then the adapter's extras.
    storage::MetadataMap merged = dataset.metadata().metadata;
    for (const auto* map : {&dataset.source_metadata(), &dataset.extension_metadata()}) {
        for (const auto& [key, value] : *map) {
            merged.insert_or_assign(key, value);
        }
    }
    const bool declared = merged.contains("volume_semantics");
    storage::VolumeCapability volume = storage::VolumeCapability::from_metadata(merged);
    if (!volume.available() && !declared && any_nonzero_volume(dataset)) {
        volume = legacy_volume_capability(LEGACY_NONZERO_VOLUME_NOTE);
    }

    ReplayDataMode mode;
    if (record_type == UniversalRecordType::TICK && bid_ask) {
        mode = ReplayDataMode::BID_ASK_TICK;
    } else if ((record_type == UniversalRecordType::TICK || record_type == UniversalRecordType::TRADE) &&
               trade_price) {
        mode = ReplayDataMode::TRADE_TICK;
    } else if ((record_type == UniversalRecordType::OHLC || record_type == UniversalRecordType::OHLCV) && bars) {
        mode = ReplayDataMode::OHLCV_BAR;
    } else {
        throw ReplayContextError(fmt::format("Universal dataset schema '{}' is not replayable.", schema.schema_id));
    }

    const bool tick_mode = mode != ReplayDataMode::OHLCV_BAR;
    return ReplayDataCapabilities::with_volume(mode, tick_mode, true, bid_ask, trade_price || bid_ask || bars, volume,
                                               declared);
}

MarketCalendar calendar_for_market(core::MarketId market_id, core::ExchangeId exchange_id,
                                   std::string_view timezone_name) {
    try {
        return default_exchange_calendar_resolver()
            .resolve(CalendarQuery{
                .market_id = market_id,
                .exchange_id = exchange_id,
                .timezone_name = std::string(timezone_name),
                .calendar_id = {},
                .calendar_version = {},
                .start_date = std::nullopt,
                .end_date = std::nullopt,
                .coverage_policy = CalendarCoveragePolicy::STRICT,
            })
            .calendar;
    } catch (const CalendarError& error) {
        throw ReplayContextError(error.what());
    }
}

}  // namespace tav::instruments
