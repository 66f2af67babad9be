// providers/market_data_library/FirstGenerationProgressText.hpp
//
// The status line of the first-generation progress dialog for one progress
// mapping: the stage's own words, the hour being downloaded in the replay
// time zone, and a note of busy, slow or degraded network conditions.
#pragma once

#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::providers {

//! `timezone` is the replay time zone's name.
[[nodiscard]] std::string first_generation_status_text(const core::Json& mapping, std::string_view timezone);

}  // namespace tav::providers
