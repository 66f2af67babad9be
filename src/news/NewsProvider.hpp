// news/NewsProvider.hpp
//
// The contract of every source of economic-calendar events. A provider
// describes itself without going to the network and turns a download request
// into normalised events; it never writes the news database (the downloader
// hands its events to the database writer). Expected failures come back in
// the result (success false with a message), not as exceptions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "news/NewsModels.hpp"

namespace tav::news {

class INewsProvider {
public:
    virtual ~INewsProvider() = default;
    //! Never contacts the outside service; cheap to ask repeatedly.
    [[nodiscard]] virtual ProviderInfo provider_info() const = 0;
    [[nodiscard]] virtual DownloadResult download(const DownloadRequest& request,
                                                  const ProgressCallback& progress_callback = {}) = 0;
};

using NewsProvider = INewsProvider;

//! Stands in wherever no provider is configured or a name is not registered.
class NoProvider final : public INewsProvider {
public:
    [[nodiscard]] ProviderInfo provider_info() const override;
    //! Success false, "No news provider is configured.".
    [[nodiscard]] DownloadResult download(const DownloadRequest& request,
                                          const ProgressCallback& progress_callback = {}) override;
};

//! Makes a provider that is not built yet visible (as "coming soon").
class PlannedNewsProvider final : public INewsProvider {
public:
    explicit PlannedNewsProvider(std::string name) : name_(std::move(name)) {}
    //! The name and the single capability "planned-provider".
    [[nodiscard]] ProviderInfo provider_info() const override;
    //! Success false, "{name} news download is not implemented yet.".
    [[nodiscard]] DownloadResult download(const DownloadRequest& request,
                                          const ProgressCallback& progress_callback = {}) override;

private:
    std::string name_;
};

//! The planned providers, in the order they are offered: "FXStreet", "TradingEconomics".
[[nodiscard]] std::vector<std::shared_ptr<INewsProvider>> planned_news_providers();

//! An offline provider with five fixed high-impact events of 2025, for exercising
//! the download road without a network.
class MockNewsProvider final : public INewsProvider {
public:
    [[nodiscard]] ProviderInfo provider_info() const override;
    //! The events within the request's dates (inclusive) and currencies, as runtime events.
    [[nodiscard]] DownloadResult download(const DownloadRequest& request,
                                          const ProgressCallback& progress_callback = {}) override;
};

}  // namespace tav::news
