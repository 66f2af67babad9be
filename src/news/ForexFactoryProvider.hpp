// news/ForexFactoryProvider.hpp
//
// The ForexFactory calendar-feed provider: raw export records become
// validated normalised events. The provider opens no connection; it reads an
// export text handed to it (the downloader fetched it) or a local export
// file, and names the addresses of the weekly export on its export host for
// the downloader. The export host is a setting of the News Manager (the
// public host of the weekly export by default): an empty host, or one that
// is not https, means no export address at all.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "news/ForexFactoryExport.hpp"
#include "news/NewsProvider.hpp"
#include "news/NewsProviderRegistry.hpp"
#include "news/NormalizationHarness.hpp"
#include "news/NormalizedNewsEventValidator.hpp"

namespace tav::news {

//! The public host of the weekly export.
[[nodiscard]] std::string default_forex_factory_export_host();

//! The weekly export's address per format ("json", "csv", "xml") on `host` ("name[:port]" or
//! "https://name[:port]"); empty for an empty host or one with another scheme.
[[nodiscard]] std::map<std::string, std::string, std::less<>> forex_factory_export_endpoints(std::string_view host);

class ForexFactoryNormalizer {
public:
    [[nodiscard]] NormalizedNewsEvent normalize(const ForexFactoryRawEvent& raw_event,
                                                const ProviderNormalizationContext& context) const;
    [[nodiscard]] std::vector<NormalizedNewsEvent> normalize_many(std::span<const ForexFactoryRawEvent> raw_events,
                                                                  const ProviderNormalizationContext& context) const;
};

//! Lets the normalisation harness drive the export parser and normaliser: a raw fixture is
//! {"source_format", "payload", optional "source_timezone"} holding exactly one record.
class ForexFactoryFixtureNormalizer final : public NewsNormalizer {
public:
    explicit ForexFactoryFixtureNormalizer(std::shared_ptr<const ForexFactoryExportParser> parser = nullptr,
                                           std::shared_ptr<const ForexFactoryNormalizer> normalizer = nullptr);
    [[nodiscard]] NormalizedNewsEvent normalize(const core::Json& raw_event,
                                                const ProviderNormalizationContext& context) const override;

private:
    std::shared_ptr<const ForexFactoryExportParser> parser_;
    std::shared_ptr<const ForexFactoryNormalizer> normalizer_;
};

class ForexFactoryProvider final : public INewsProvider {
public:
    explicit ForexFactoryProvider(std::shared_ptr<const ForexFactoryExportParser> parser = nullptr,
                                  std::shared_ptr<const ForexFactoryNormalizer> normalizer = nullptr,
                                  std::shared_ptr<const NormalizedNewsEventValidator> validator = nullptr,
                                  std::string export_host = default_forex_factory_export_host());

    [[nodiscard]] ProviderInfo provider_info() const override;
    //! Never calls the progress callback; never throws for a bad export or file.
    [[nodiscard]] DownloadResult download(const DownloadRequest& request,
                                          const ProgressCallback& progress_callback = {}) override;

    [[nodiscard]] const std::map<std::string, std::string, std::less<>>& official_export_endpoints() const noexcept {
        return endpoints_;
    }
    [[nodiscard]] const std::string& export_host() const noexcept { return export_host_; }
    void set_export_host(std::string export_host);

    //! The raw records of the request's "payload" (or "source_path" file).
    [[nodiscard]] std::vector<ForexFactoryRawEvent> parse_request(const DownloadRequest& request) const;
    //! One context for the batch; throws ForexFactoryParseError when validation fails.
    [[nodiscard]] std::vector<NormalizedNewsEvent> normalize_and_validate(
        std::span<const ForexFactoryRawEvent> raw_events) const;
    [[nodiscard]] HarnessReport validate_fixtures(const std::vector<NormalizationFixture>& fixtures) const;

private:
    std::shared_ptr<const ForexFactoryExportParser> parser_;
    std::shared_ptr<const ForexFactoryNormalizer> normalizer_;
    std::shared_ptr<const NormalizedNewsEventValidator> validator_;
    std::string export_host_;
    std::map<std::string, std::string, std::less<>> endpoints_;
};

//! Registers `provider` (a new one when null), enabled at priority 100, its export host in the
//! configuration's settings ("export_host"); returns that configuration.
ProviderConfiguration register_forex_factory_provider(ProviderRegistry& registry,
                                                      std::shared_ptr<ForexFactoryProvider> provider = nullptr);

}  // namespace tav::news
