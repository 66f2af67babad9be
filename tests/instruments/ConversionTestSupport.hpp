// tests/instruments/ConversionTestSupport.hpp
//
// Fixtures for the conversion tests: a temporary folder, UTC instants from
// ISO text, and tick containers written by the project's own VAZA writer.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ExceptionMessage.hpp"

#include "core/Json.hpp"
#include "core/Uuid.hpp"
#include "instruments/forex_conversion.hpp"
#include "storage/OVTBinaryWriter.hpp"

namespace tav::instruments::testing {

class ConversionFolder {
public:
    ConversionFolder()
        : path_(std::filesystem::temp_directory_path() / ("tav_conversion_" + core::random_uuid4())) {
        std::filesystem::create_directories(path_);
        path_ = std::filesystem::canonical(path_);
    }
    ~ConversionFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ConversionFolder(const ConversionFolder&) = delete;
    ConversionFolder& operator=(const ConversionFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline core::UtcTimeNs utc(const std::string& text) {
    const auto at = parse_conversion_time(text);
    EXPECT_TRUE(at.has_value()) << text;
    return at.value_or(core::UtcTimeNs{});
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

//! A container of (ISO time, mid price) ticks with metadata that passes the
//! publication validation, covering [start, end].
inline void write_ticks(const std::filesystem::path& path, const std::string& symbol,
                        const std::vector<std::pair<std::string, double>>& ticks, const std::string& start,
                        const std::string& end, const std::string& provider = "Dukascopy") {
    std::vector<storage::VAZATickRecord> records;
    for (const auto& [time, mid] : ticks) {
        records.push_back({core::epoch_ns(utc(time)), mid, mid, 1.0});
    }
    core::Json metadata = core::Json::object();
    metadata["symbol"] = symbol;
    metadata["provider"] = provider;
    metadata["timeframe"] = "Tick";
    metadata["data_type"] = "tick";
    metadata["semantic_resolution"] = "Tick";
    metadata["creation_timestamp"] = "2024-01-02T03:04:05+00:00";
    metadata["total_tick_count"] = records.size();
    metadata["start_timestamp"] = start;
    metadata["end_timestamp"] = end;
    storage::OVTBinaryWriter writer(path, metadata);
    writer.open();
    writer.write_records(records);
    writer.close();
}

using test_support::message_of;

}  // namespace tav::instruments::testing
