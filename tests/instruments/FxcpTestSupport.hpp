// tests/instruments/FxcpTestSupport.hpp
//
// Fixtures for the conversion-pack tests: a store in a temporary folder,
// packs written by the store itself, and raw file access for tampering.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "instruments/ConversionTestSupport.hpp"
#include "instruments/FxcpStore.hpp"

namespace tav::instruments::testing {

inline std::int64_t ns(const std::string& iso) { return core::epoch_ns(utc(iso)); }
inline core::UtcTime utc_us(const std::string& iso) { return core::to_utc_time(utc(iso)); }

inline std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

//! (ISO time, midpoint) observations.
using Observations = std::vector<std::pair<std::string, double>>;

class FxcpStoreFixture : public ::testing::Test {
protected:
    ConversionFolder folder_;
    std::filesystem::path internal_ = folder_ / "ForexConversion";
    FxcpStore store_{internal_};

    FxcpSegment write(const std::string& pair, const std::string& start, const std::string& end,
                      const Observations& observations, const std::string& source = "src",
                      const std::string& provider = "dukascopy") {
        std::vector<std::int64_t> times;
        std::vector<double> rates;
        for (const auto& [time, rate] : observations) {
            times.push_back(ns(time));
            rates.push_back(rate);
        }
        return store_.write_segment(pair, provider, utc(start), utc(end), times, rates, "vaza_tick_mid", source);
    }
};

}  // namespace tav::instruments::testing
