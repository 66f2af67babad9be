// providers/provider_sdk/RecordTimeText.hpp
//
// The ISO text of a provider record's date-time, for messages and printed
// records: "+00:00" for a zone-aware value, no offset for a naive one, and a
// fraction only when there is one. And the current time in the form of a
// given value, for expiry checks that compare like with like.
#pragma once

#include <optional>
#include <string>

#include "storage/RecordTimestamp.hpp"

namespace tav::providers {

[[nodiscard]] std::string iso_text(storage::RecordTimestamp timestamp);
//! "None" for an absent value.
[[nodiscard]] std::string iso_text(const std::optional<storage::RecordTimestamp>& timestamp);

//! The machine's wall-clock time now, as a naive value.
[[nodiscard]] storage::RecordTimestamp local_time_now();
//! Now, zone-aware (UTC) when `like` is, else the machine's wall-clock time as a naive value.
[[nodiscard]] storage::RecordTimestamp current_time_like(storage::RecordTimestamp like);

}  // namespace tav::providers
