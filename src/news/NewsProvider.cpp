#include "news/NewsProvider.hpp"

#include <algorithm>

#include "news/NewsText.hpp"

namespace tav::news {

ProviderInfo NoProvider::provider_info() const {
    return {};
}

DownloadResult NoProvider::download(const DownloadRequest& request, const ProgressCallback&) {
    DownloadResult result;
    result.provider = request.provider;
    result.message = "No news provider is configured.";
    return result;
}

ProviderInfo PlannedNewsProvider::provider_info() const {
    ProviderInfo info;
    info.name = name_;
    info.capabilities = {"planned-provider"};
    return info;
}

DownloadResult PlannedNewsProvider::download(const DownloadRequest&, const ProgressCallback&) {
    DownloadResult result;
    result.provider = name_;
    result.message = name_ + " news download is not implemented yet.";
    return result;
}

std::vector<std::shared_ptr<INewsProvider>> planned_news_providers() {
    return {std::make_shared<PlannedNewsProvider>("FXStreet"), std::make_shared<PlannedNewsProvider>("TradingEconomics")};
}

ProviderInfo MockNewsProvider::provider_info() const {
    ProviderInfo info;
    info.name = "Mock";
    info.version = "0.1";
    info.capabilities = {"historical-download", "incremental-update", "verification", "offline-fixture",
                         "normalization-fixture"};
    info.supported_years = {2025};
    info.supports_update = true;
    info.supports_verification = true;
    info.supports_historical_download = true;
    info.supports_incremental_download = true;
    return info;
}

DownloadResult MockNewsProvider::download(const DownloadRequest& request, const ProgressCallback& progress_callback) {
    using namespace std::chrono;
    const auto at = [](year_month_day day, int hour, int minute) {
        return core::UtcTime{sys_days{day} + hours{hour} + minutes{minute}};
    };
    const NewsEvent all[] = {
        {at(2025y / 1 / 15, 13, 30), "USD", NewsImpact::HIGH, "USD CPI", "", "0.2%", "0.3%"},
        {at(2025y / 2 / 7, 13, 30), "USD", NewsImpact::HIGH, "NFP", "", "170K", "216K"},
        {at(2025y / 3 / 19, 18, 0), "USD", NewsImpact::HIGH, "FOMC"},
        {at(2025y / 4 / 17, 12, 15), "EUR", NewsImpact::HIGH, "ECB Rate Decision"},
        {at(2025y / 5 / 8, 11, 0), "GBP", NewsImpact::HIGH, "BOE Rate Decision"},
    };
    std::vector<std::string> wanted;
    for (const std::string& currency : request.currencies) {
        wanted.push_back(upper_ascii(currency));
    }
    DownloadResult result;
    for (const NewsEvent& event : all) {
        const year_month_day day{floor<days>(event.timestamp_utc())};
        if ((request.start_date && day < *request.start_date) || (request.end_date && day > *request.end_date)) {
            continue;
        }
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), event.currency()) == wanted.end()) {
            continue;
        }
        result.events.push_back(event);
    }
    if (progress_callback) {
        DownloadProgress progress;
        progress.current_phase = "Mock Provider";
        progress.downloaded_events = static_cast<std::int64_t>(result.events.size());
        progress.processed_events = progress.downloaded_events;
        progress.percent_complete = 100.0;
        progress.status_text = "Mock news events ready.";
        progress_callback(progress);
    }
    result.success = true;
    result.provider = "Mock";
    result.message = "Mock provider returned deterministic news events.";
    return result;
}

}  // namespace tav::news
