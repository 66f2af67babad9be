// providers/market_data_library/DownloadConfiguration.cpp
#include "providers/market_data_library/DownloadConfiguration.hpp"

#include <algorithm>

#include "core/AsciiText.hpp"
#include "core/AsciiTitleCase.hpp"
#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "providers/data_providers/DataProviderRegistry.hpp"
#include "providers/historical_data_manager/DownloadProviderChoice.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers {
namespace {

//! U+2013, joining the two ends of an estimate.
constexpr std::string_view EN_DASH = "\xE2\x80\x93";

std::string spaced(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

std::string joined(const std::vector<std::string>& texts, std::string_view empty) {
    if (texts.empty()) {
        return std::string(empty);
    }
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += ", ";
        out += text;
    }
    return out;
}

std::string iso_day(std::chrono::year_month_day day) { return core::format_iso_date(std::chrono::sys_days{day}); }

}  // namespace

std::vector<ProviderDescriptor> download_providers_for_symbol(const std::vector<ProviderDescriptor>& registered,
                                                              std::string_view symbol,
                                                              const std::optional<storage::RecordTypeValue>& data_type,
                                                              const std::vector<storage::MarketDatasetInfo>& library) {
    const std::string market = market_for_symbol(symbol, library);
    return provider_descriptors_for_download(registered, core::enum_text(market_id_for_market_name(market)), market,
                                             data_type);
}

ProviderDescriptor download_provider_for_symbol(const std::vector<ProviderDescriptor>& registered,
                                                std::string_view symbol,
                                                const std::optional<storage::RecordTypeValue>& data_type,
                                                std::string_view preferred,
                                                const std::vector<storage::MarketDatasetInfo>& library) {
    const std::string market = market_for_symbol(symbol, library);
    return provider_descriptor_for_download(registered, core::enum_text(market_id_for_market_name(market)), market,
                                            data_type, preferred);
}

std::vector<std::string> dataset_type_options(const std::vector<std::string>& supported_data_types) {
    if (supported_data_types.empty()) {
        return {std::string(TICK_DATA), std::string(CANDLE_DATA)};
    }
    const auto offers = [&](std::string_view wanted) {
        return std::any_of(supported_data_types.begin(), supported_data_types.end(),
                           [wanted](const std::string& type) { return core::ascii_lower(type) == wanted; });
    };
    std::vector<std::string> options;
    if (offers("tick")) {
        options.emplace_back(TICK_DATA);
    }
    if (offers("ohlc") || offers("ohlcv") || options.empty()) {
        options.emplace_back(CANDLE_DATA);
    }
    return options;
}

std::vector<std::string> dataset_type_options(const std::vector<storage::RecordTypeValue>& supported) {
    std::vector<std::string> texts;
    for (const storage::RecordTypeValue& type : supported) {
        texts.emplace_back(type.text());
    }
    return dataset_type_options(texts);
}

std::string dataset_type_value(std::string_view choice) { return choice == TICK_DATA ? "tick" : "candle"; }

storage::UniversalRecordType download_record_type(std::string_view dataset_type) {
    return dataset_type == "tick" ? storage::UniversalRecordType::TICK : storage::UniversalRecordType::OHLCV;
}

std::string_view download_data_type_text(const storage::RecordTypeValue& data_type) {
    return data_type == storage::UniversalRecordType::TICK ? TICK_DATA : CANDLE_DATA;
}

const std::vector<std::string>& default_download_timeframes() {
    static const std::vector<std::string> timeframes{"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"};
    return timeframes;
}

std::vector<std::string> provider_timeframes(const ProviderDescriptor& descriptor) {
    if (descriptor.supported_timeframes.empty()) {
        return {"M1"};
    }
    return descriptor.supported_timeframes;
}

std::string provider_readiness_line(const ProviderDescriptor& descriptor) {
    std::vector<std::string> markets;
    for (const auto& market : descriptor.supported_markets) {
        markets.push_back(core::ascii_title_case(spaced(market.text())));
    }
    std::vector<std::string> types;
    for (const auto& type : descriptor.supported_data_types) {
        types.push_back(core::ascii_upper(type.text()));
    }
    std::vector<std::string> capabilities;
    for (const ProviderCapability capability : descriptor.capabilities.supported) {
        capabilities.push_back(spaced(core::enum_text(capability)));
    }
    std::sort(capabilities.begin(), capabilities.end());
    if (capabilities.size() > 4) {
        capabilities.resize(4);
    }
    return "Provider ready: " + descriptor.display_name + ". Status: " +
           core::ascii_title_case(descriptor.status.text()) + ". Markets: " + joined(markets, "Unknown") +
           ". Resolutions: " + joined(descriptor.supported_timeframes, "Provider default") +
           ". Data: " + joined(types, "Unknown") + ". Capabilities: " + joined(capabilities, "None reported") + ".";
}

storage::RecordTimestamp download_day_start(std::chrono::year_month_day day) {
    return storage::RecordTimestamp::naive(core::LocalTime(std::chrono::local_days(day).time_since_epoch()));
}

storage::RecordTimestamp download_day_end(std::chrono::year_month_day day) {
    const auto next_day = std::chrono::local_days(day) + std::chrono::days(1);
    return storage::RecordTimestamp::naive(core::LocalTime(next_day.time_since_epoch()) - core::Microseconds(1));
}

std::string DownloadEstimate::warnings_line() const {
    return "Planning range: stored data " + size_text + ", duration " + time_text +
           ". Actual provider conditions, tick density, retries, and local publication cost vary.";
}

DownloadEstimate download_estimate(storage::RecordTimestamp start, storage::RecordTimestamp end) {
    const auto provider = data_providers::get_data_provider();
    DownloadEstimate estimate;
    if (const auto* bi5 = dynamic_cast<const data_providers::BI5DataProvider*>(provider.get())) {
        const auto [low_bytes, high_bytes] = bi5->estimate_download_bytes_range(start, end);
        const auto [low_minutes, high_minutes] = bi5->estimate_download_minutes_range(start, end);
        estimate.size_text = storage::format_bytes(static_cast<double>(low_bytes)) + std::string(EN_DASH) +
                             storage::format_bytes(static_cast<double>(high_bytes));
        estimate.time_text = std::to_string(low_minutes) + std::string(EN_DASH) + std::to_string(high_minutes) + " min";
        return estimate;
    }
    estimate.size_text = storage::format_bytes(static_cast<double>(provider->estimate_download_bytes(start, end)));
    estimate.time_text = std::to_string(provider->estimate_download_minutes(start, end)) + " min";
    return estimate;
}

std::string plan_provider_line(std::string_view provider_name) {
    return "Provider: " + std::string(provider_name);
}

std::string plan_symbol_line(std::string_view symbol, std::string_view dataset_type, std::string_view timeframe) {
    return "Symbol: " + std::string(symbol) + " | Dataset: " + std::string(dataset_type) +
           " | Resolution: " + std::string(timeframe);
}

std::string plan_range_line(std::chrono::year_month_day start, std::chrono::year_month_day end) {
    return "Range: " + iso_day(start) + " to " + iso_day(end);
}

}  // namespace tav::providers
