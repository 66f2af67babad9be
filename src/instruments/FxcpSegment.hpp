// instruments/FxcpSegment.hpp
//
// One published conversion pack as the store's index lists it. Its mapping
// form has the fourteen keys in field order. Reading a mapping takes every key
// as stored: a missing key reads as empty text (or no number), never as the
// default, so an entry with a missing field fails validation instead of
// passing for a sound one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Json.hpp"

namespace tav::instruments {

struct FxcpSegment {
    //! "fxcp-" followed by 24 hexadecimal digits.
    std::string segment_id;
    std::string pair;
    std::string provider_id;
    std::string coverage_start;
    std::string coverage_end;
    std::string observation_start;
    std::string observation_end;
    std::optional<std::int64_t> observation_count;
    //! Absolute resolved path of the pack file.
    std::string path;
    //! Lower-case hexadecimal SHA-256 of the whole pack file.
    std::string fingerprint;
    std::string source_kind = "vaza_tick_mid";
    std::string source_fingerprint;
    std::string price_semantic = "mid";
    std::optional<std::int64_t> format_version = 1;

    //! The fourteen keys in field order; a missing number is written as null.
    [[nodiscard]] core::Json to_json() const;
    //! Text keys through their text (empty when missing or null), numbers
    //! only when they are whole numbers.
    [[nodiscard]] static FxcpSegment from_json(const core::Json& mapping);

    bool operator==(const FxcpSegment&) const = default;
};

}  // namespace tav::instruments
