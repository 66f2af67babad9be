// instruments/FxcpAcquisition.hpp
//
// What an acquisition callback hands to conversion-pack preparation: a VAZA
// tick container of the pair whose ticks start at or before the requested
// start and run through the requested end, and where it came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::instruments {

class FxcpAcquisition {
public:
    //! `provider_id` becomes the pack's provider; `bytes_downloaded` 0 means
    //! nothing was downloaded (the source file's size is counted instead);
    //! `cleanup_root` is a folder inside the store's staging folder that is
    //! deleted once the pack is published.
    FxcpAcquisition(std::filesystem::path path, std::string provider_id,
                    std::string source_kind = "vaza_tick_mid", std::uint64_t bytes_downloaded = 0,
                    std::optional<std::filesystem::path> cleanup_root = std::nullopt)
        : path_(std::move(path)), provider_id_(std::move(provider_id)), source_kind_(std::move(source_kind)),
          bytes_downloaded_(bytes_downloaded), cleanup_root_(std::move(cleanup_root)) {}

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] const std::string& provider_id() const noexcept { return provider_id_; }
    [[nodiscard]] const std::string& source_kind() const noexcept { return source_kind_; }
    [[nodiscard]] std::uint64_t bytes_downloaded() const noexcept { return bytes_downloaded_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& cleanup_root() const noexcept { return cleanup_root_; }

private:
    std::filesystem::path path_;
    std::string provider_id_;
    std::string source_kind_;
    std::uint64_t bytes_downloaded_;
    std::optional<std::filesystem::path> cleanup_root_;
};

//! Reports how a running acquisition gets on, as a progress mapping.
using FxcpAcquisitionProgress = std::function<void(const core::Json&)>;

//! What a preparation hands the acquirer it calls: its own cancellation, which
//! a download of source ticks must honour between hours, and where the
//! acquirer may say how that download gets on (empty when nobody listens).
struct FxcpAcquisitionControl {
    const core::CancellationToken& cancellation;
    const FxcpAcquisitionProgress& progress;
};

//! Obtains source ticks of `pair` for [request_start, request_end] (UTC,
//! floored to the microsecond). May raise anything; an FxcpAcquisitionError
//! carries a diagnostic mapping that is merged into the failure record, and
//! core::CancelledError stops the whole preparation. Runs on the preparing
//! thread.
using FxcpAcquirer = std::function<FxcpAcquisition(const std::string& pair, core::UtcTime request_start,
                                                   core::UtcTime request_end, const FxcpAcquisitionControl& control)>;

}  // namespace tav::instruments
