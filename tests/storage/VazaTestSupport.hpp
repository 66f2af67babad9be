// tests/storage/VazaTestSupport.hpp
//
// Fixtures for the VAZA tests: a temporary folder, containers written by the
// project's own writer, and byte patches for damaged-file cases.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Json.hpp"
#include "core/LittleEndian.hpp"
#include "core/Uuid.hpp"
#include "storage/OvtFileFixtures.hpp"
#include "storage/TempFolder.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::storage::testing {

//! 2024-01-02T00:00:00Z plus `ms` milliseconds, in nanoseconds.
inline std::int64_t ns_at_ms(std::int64_t ms) { return 1'704'153'600'000'000'000LL + ms * 1'000'000; }

//! `count` records, one per millisecond from `first_ms`, prices rising.
inline std::vector<VAZATickRecord> make_records(std::size_t count, std::int64_t first_ms = 0) {
    std::vector<VAZATickRecord> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double bid = 1.0 + 0.0001 * static_cast<double>(i % 1000);
        records.push_back({ns_at_ms(first_ms + static_cast<std::int64_t>(i)), bid, bid + 0.0002, 1.0});
    }
    return records;
}

//! Metadata that passes the publication validation for `records`.
inline core::Json valid_metadata(std::span<const VAZATickRecord> records) {
    core::Json metadata = core::Json::object();
    metadata["symbol"] = "EURUSD";
    metadata["provider"] = "Dukascopy";
    metadata["timeframe"] = "Tick";
    metadata["data_type"] = "tick";
    metadata["semantic_resolution"] = "Tick";
    metadata["creation_timestamp"] = "2024-01-02T03:04:05+00:00";
    metadata["total_tick_count"] = records.size();
    metadata["start_timestamp"] = "2024-01-02T00:00:00";
    metadata["end_timestamp"] = "2024-01-03T00:00:00";
    return metadata;
}

//! Writes `pieces` (one write call each) into a container at `path`.
inline void write_container(const std::filesystem::path& path, const core::Json& metadata,
                            const std::vector<std::vector<VAZATickRecord>>& pieces,
                            std::uint32_t chunk_size = vaza::DEFAULT_CHUNK_SIZE) {
    OVTBinaryWriter writer(path, metadata, chunk_size);
    writer.open();
    for (const auto& piece : pieces) {
        writer.write_records(piece);
    }
    writer.close();
}

inline void write_bytes(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

//! Overwrites the file at `offset` with the little-endian value.
template <class T>
void patch(const std::filesystem::path& path, std::uint64_t offset, T value) {
    auto bytes = read_bytes(path);
    core::little_endian::store(std::span<std::byte>(bytes), static_cast<std::size_t>(offset), value);
    write_bytes(path, bytes);
}

inline void patch_text(const std::filesystem::path& path, std::uint64_t offset, std::string_view text) {
    auto bytes = read_bytes(path);
    ASSERT_LE(offset + text.size(), bytes.size());
    std::memcpy(bytes.data() + offset, text.data(), text.size());
    write_bytes(path, bytes);
}

inline void truncate_to(const std::filesystem::path& path, std::uint64_t size) {
    std::filesystem::resize_file(path, size);
}

}  // namespace tav::storage::testing
