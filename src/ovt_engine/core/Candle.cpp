// ovt_engine/core/Candle.cpp
#include "ovt_engine/core/Candle.hpp"

#include "core/IsoTime.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::ovt_engine {

std::string Candle::timestamp_label(std::string_view replay_timezone) const {
    std::string label = storage::replay_display_text(timestamp, replay_timezone);
    if (label.empty()) {
        // An instant outside what the zone database can render (far outside the
        // years 1..9999) still deserves a readable label.
        label = core::format_iso_utc(timestamp);
    }
    return label;
}

}  // namespace tav::ovt_engine
