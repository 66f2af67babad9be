// providers/data_source_manager/DukascopyBackend.hpp
//
// Which backend serves a Dukascopy job: the hourly tick datafeed ("LEGACY"),
// the Rezir service ("REZIR"), or "AUTO", which starts on the datafeed as
// LEGACY does. Chosen by OVT_DUKASCOPY_BACKEND or the user's download
// settings (DukascopyDownloadSettings).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::providers::dukascopy {

enum class DukascopyBackend { AUTO, REZIR, LEGACY };

//! Trimmed and upper-cased; absent or empty gives REZIR. Anything but a
//! backend name fails with ValueError "Unsupported Dukascopy backend: {value}".
[[nodiscard]] DukascopyBackend normalize_backend(const std::optional<std::string>& value);

//! "AUTO", "REZIR" or "LEGACY".
[[nodiscard]] std::string_view backend_text(DukascopyBackend backend) noexcept;

}  // namespace tav::providers::dukascopy

namespace tav::core {

template <>
struct EnumText<providers::dukascopy::DukascopyBackend> {
    using M = providers::dukascopy::DukascopyBackend;
    static constexpr std::string_view TYPE_NAME = "DukascopyBackend";
    static constexpr std::array<std::pair<M, std::string_view>, 3> VALUES{{
        {M::AUTO, "AUTO"},
        {M::REZIR, "REZIR"},
        {M::LEGACY, "LEGACY"},
    }};
};

}  // namespace tav::core
