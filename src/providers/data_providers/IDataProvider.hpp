// providers/data_providers/IDataProvider.hpp
//
// A first-generation data provider: descriptive facts, size and time
// estimates, a plan of what is missing locally, and the download itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Cancellation.hpp"
#include "providers/data_providers/DataProviderMetadata.hpp"
#include "providers/data_providers/DownloadProviderRecords.hpp"
#include "storage/DownloadPlan.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers::data_providers {

class IDataProvider {
public:
    virtual ~IDataProvider() = default;

    //! The provider's registry name.
    [[nodiscard]] virtual std::string provider_id() const = 0;
    [[nodiscard]] virtual std::string display_name() const = 0;
    [[nodiscard]] virtual const DataProviderMetadata& metadata() const = 0;

    //! Expected stored bytes of the range.
    [[nodiscard]] virtual std::int64_t estimate_download_bytes(storage::RecordTimestamp start,
                                                               storage::RecordTimestamp end) const = 0;
    //! Expected minutes of the range.
    [[nodiscard]] virtual std::int64_t estimate_download_minutes(storage::RecordTimestamp start,
                                                                 storage::RecordTimestamp end) const = 0;
    //! What of [start, end] the library is missing; nothing when it cannot tell.
    [[nodiscard]] virtual std::optional<storage::DownloadPlan> plan_download(const storage::DataRepository* repository,
                                                                             std::string_view symbol,
                                                                             storage::RecordTimestamp start,
                                                                             storage::RecordTimestamp end) const = 0;
    //! Fetches and stores the request's data.
    virtual DownloadProviderResult download_history(const DownloadProviderRequest& request,
                                                    const ProgressCallback& progress_callback = {},
                                                    const core::CancellationToken* cancellation_token = nullptr) = 0;
};

}  // namespace tav::providers::data_providers
