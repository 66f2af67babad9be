// replay/CausalProjection.cpp
#include "replay/CausalProjection.hpp"

#include "replay/projection_timestamp_text.hpp"

namespace tav::replay {

std::string_view candle_state_text(CandleState state) noexcept {
    return state == CandleState::FORMING ? "FORMING" : "CLOSED";
}

std::optional<std::pair<std::string_view, core::UtcTime>> CausalProjection::forming_candle_identity() const noexcept {
    if (!forming_start_) {
        return std::nullopt;
    }
    return std::pair{timeframe_, *forming_start_};
}

std::optional<std::string> CausalProjection::projection_timestamps_hash() const {
    if (!hashed_) {
        return std::nullopt;
    }
    const auto times = candles_.times();
    char text[TIMESTAMP_TEXT_CAPACITY + 1];
    for (; digested_rows_ < times.size(); ++digested_rows_) {
        std::size_t length = 0;
        if (digested_rows_ > 0) {
            text[length++] = '|';
        }
        length += write_timestamp_text(text + length, times[digested_rows_], zone_aware_);
        digest_.update(text, length);
    }
    core::Sha1 copy = digest_;
    return copy.finish_hex();
}

const storage::VolumeCapability& CausalProjection::volume_capability() const noexcept {
    static const storage::VolumeCapability UNAVAILABLE{};
    return volume_capability_ ? *volume_capability_ : UNAVAILABLE;
}

}  // namespace tav::replay
