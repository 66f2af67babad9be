// instruments/InternalConversionDataset.hpp
//
// One entry of the internal conversion index: a stored tick container or
// candle file that prices one pair over a coverage interval, with the
// fingerprint that proves the file is still the one registered. All fields
// are text, as they are stored.
#pragma once

#include <optional>
#include <string>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::instruments {

struct InternalConversionDataset {
    //! "fxcd-" followed by 20 hexadecimal digits.
    std::string dataset_id;
    std::string pair;
    //! Trimmed, lower case.
    std::string provider_id;
    //! "tick" or "candle".
    std::string dataset_type;
    //! "Tick" for ticks; the candle timeframe upper-cased.
    std::string timeframe;
    std::string coverage_start;
    std::string coverage_end;
    //! Absolute resolved path, inside the store's root.
    std::string path;
    //! "sha256-v1:{size}:{hex}".
    std::string fingerprint;
    //! "latest_tick_at_or_before" or "candle_open_at_open_timestamp".
    std::string observation_policy;

    //! The coverage bounds as instants (no offset counts as UTC); nullopt when unreadable.
    [[nodiscard]] std::optional<core::UtcTimeNs> start() const noexcept;
    [[nodiscard]] std::optional<core::UtcTimeNs> end() const noexcept;

    //! Exactly the ten keys.
    [[nodiscard]] core::Json to_json() const;
    //! Each key as text, empty when missing.
    [[nodiscard]] static InternalConversionDataset from_json(const core::Json& mapping);

    bool operator==(const InternalConversionDataset&) const = default;
};

}  // namespace tav::instruments
