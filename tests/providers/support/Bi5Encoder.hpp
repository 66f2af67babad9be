// providers/support/Bi5Encoder.hpp
//
// Hour-file fixtures: 20-byte big-endian tick records and their LZMA bodies
// in the "alone" (.lzma) form, with or without a stated size, and the .xz container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tav::providers::testing {

struct Bi5Record {
    std::uint32_t ms_offset = 0;
    std::uint32_t raw_ask = 0;
    std::uint32_t raw_bid = 0;
    float ask_volume = 0.0F;
    float bid_volume = 0.0F;
};

[[nodiscard]] std::string encode_records(const std::vector<Bi5Record>& records);
//! The .lzma "alone" form with unknown size and an end marker, as the datafeed sends.
[[nodiscard]] std::string lzma_alone(const std::string& payload);
//! The .lzma form whose header states the size, without an end marker.
[[nodiscard]] std::string lzma_known_size(const std::string& payload);
[[nodiscard]] std::string xz(const std::string& payload);

}  // namespace tav::providers::testing
