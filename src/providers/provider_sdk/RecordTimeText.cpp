// providers/provider_sdk/RecordTimeText.cpp
#include "providers/provider_sdk/RecordTimeText.hpp"

#include "core/IsoTime.hpp"

namespace tav::providers {

std::string iso_text(storage::RecordTimestamp timestamp) {
    char buffer[core::ISO_TEXT_CAPACITY];
    const std::size_t length = timestamp.is_aware()
                                   ? core::write_iso_utc(buffer, timestamp.utc(), core::IsoPrecision::AUTO)
                                   : core::write_iso_naive(buffer, timestamp.wall_clock(), core::IsoPrecision::AUTO);
    return {buffer, length};
}

std::string iso_text(const std::optional<storage::RecordTimestamp>& timestamp) {
    return timestamp ? iso_text(*timestamp) : std::string("None");
}

}  // namespace tav::providers
