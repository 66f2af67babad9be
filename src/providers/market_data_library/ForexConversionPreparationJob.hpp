// providers/market_data_library/ForexConversionPreparationJob.hpp
//
// Prepares the forex conversion packs one catalogue entry needs for one
// account currency, once, on a worker thread: the entry's conversion interval,
// one trace stage "Prepare FXCP UI Operation", then the preparation. Reports
// finished with the result or failed with the failure's text, exactly once.
// A preparation cannot be cancelled.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "instruments/FxcpNativeTrace.hpp"
#include "providers/market_data_library/ForexConversionCoverageService.hpp"

namespace tav::providers {

class ForexConversionPreparationJob {
public:
    struct Events {
        std::function<void(const instruments::FxcpPreparationResult&)> finished;
        std::function<void(const std::string&)> failed;
    };

    //! The service outlives the job. The trace goes to `trace_directory`, else
    //! to the workspace's Logs folder.
    ForexConversionPreparationJob(ForexConversionCoverageService& service, HistoricalDatasetMetadata dataset,
                                  std::string_view account_currency = "USD",
                                  std::optional<std::filesystem::path> trace_directory = std::nullopt);

    //! Runs once; never throws.
    void run(const Events& events) noexcept;

    //! Trimmed and upper-cased; "USD" when empty.
    [[nodiscard]] const std::string& account_currency() const noexcept { return account_currency_; }
    [[nodiscard]] const HistoricalDatasetMetadata& dataset() const noexcept { return dataset_; }

private:
    [[nodiscard]] instruments::FxcpPreparationResult prepare();

    ForexConversionCoverageService& service_;
    HistoricalDatasetMetadata dataset_;
    std::string account_currency_;
    std::optional<std::filesystem::path> trace_directory_;
};

}  // namespace tav::providers
