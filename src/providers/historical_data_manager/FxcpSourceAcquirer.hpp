// providers/historical_data_manager/FxcpSourceAcquirer.hpp
//
// Finds or downloads the Dukascopy tick source of one missing conversion
// interval, for the conversion-pack preparer of the default manager. In order:
// a usable file of the user's library (never removed afterwards), a usable
// file left in the pair's staging folder by an earlier attempt, else a fresh
// download into that staging folder through the provider runtime. Every
// source is fully validated against the interval before it is handed over.
//
//   <store root>/staging/dukascopy/<pair>/source.vaza   the download destination
//   <store root>/staging/dukascopy/<pair>/Tick/...       what the provider writes
//
// Threads: runs on the preparing thread; a download blocks it until the
// runtime returns.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/FxcpAcquisition.hpp"
#include "providers/historical_download_planner/HistoricalDownloadPlanner.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"

namespace tav::providers {

inline constexpr std::string_view FXCP_SOURCE_PROVIDER_ID = "dukascopy";
inline constexpr std::string_view FXCP_SOURCE_PROVIDER_NAME = "Dukascopy";

//! Full validation of a conversion source for `pair` over [start, end]: the
//! validation mapping with "semantic_resolution" "Tick" added. Raises the
//! container's own failures and core::ValueError "Auxiliary VAZA contains no
//! Tick observations.", "Auxiliary VAZA coverage starts after the causal
//! acquisition interval: ...", "... ends before the requested conversion
//! interval: ..." or "Auxiliary conversion source contract mismatch: ...".
core::Json validate_fxcp_source(const std::filesystem::path& path, std::string_view pair, core::UtcTime start,
                                core::UtcTime end);

//! The first healthy Dukascopy tick container of `pair` under `root`/Tick (or
//! `root` itself when it is a "tick" folder) that reaches `end` and passes
//! validation; latest coverage end first, larger file first on equal ends.
std::optional<std::filesystem::path> find_fxcp_source(const std::filesystem::path& root, std::string_view pair,
                                                      core::UtcTime start, core::UtcTime end);

class FxcpSourceAcquirer {
public:
    //! `registry` and `planner` are the manager's; `library_tick_folder` the
    //! user's tick folder (none: the library is not searched); `store_root`
    //! the conversion-pack store's root, whose "staging" folder is used.
    FxcpSourceAcquirer(std::shared_ptr<const ProviderRegistry> registry, HistoricalDownloadPlanner planner,
                       std::optional<std::filesystem::path> library_tick_folder, std::filesystem::path store_root);

    //! instruments::FxcpAcquisitionError with the attempt's diagnostic for
    //! every failure; core::CancelledError when `control`'s cancellation stops
    //! the download of source ticks, which also reports to its progress.
    instruments::FxcpAcquisition acquire_fxcp_source(const std::string& pair, core::UtcTime start, core::UtcTime end,
                                                     const instruments::FxcpAcquisitionControl* control = nullptr) const;

    //! The pair's staging folder; the pair becomes a safe single file name.
    [[nodiscard]] std::filesystem::path staging_folder(std::string_view pair) const;

    [[nodiscard]] instruments::FxcpAcquirer as_acquirer() const;

private:
    instruments::FxcpAcquisition download(const std::string& pair, core::UtcTime start, core::UtcTime end,
                                          const std::filesystem::path& staging, core::Json& diagnostic,
                                          const instruments::FxcpAcquisitionControl* control) const;

    std::shared_ptr<const ProviderRegistry> registry_;
    HistoricalDownloadPlanner planner_;
    std::optional<std::filesystem::path> library_tick_folder_;
    std::filesystem::path store_root_;
};

}  // namespace tav::providers
