// providers/provider_sdk/RecordTimeText.cpp
#include "providers/provider_sdk/RecordTimeText.hpp"

#include <chrono>
#include <ctime>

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

storage::RecordTimestamp current_time_like(storage::RecordTimestamp like) {
    return like.is_aware()
               ? storage::RecordTimestamp::aware(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now()))
               : local_time_now();
}

storage::RecordTimestamp local_time_now() {
    const auto now = std::chrono::system_clock::now();
    const auto instant = std::chrono::floor<core::Microseconds>(now);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto offset = std::chrono::seconds(local.tm_gmtoff);
    return storage::RecordTimestamp::naive(core::LocalTime{instant.time_since_epoch() + offset});
}

}  // namespace tav::providers
