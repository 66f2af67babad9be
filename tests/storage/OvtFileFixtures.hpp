// storage/OvtFileFixtures.hpp
//
// Small OVTTICK files made with the format's own packers, a scratch folder,
// and a byte-patching helper for the damaged-file cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/LittleEndian.hpp"
#include "storage/ovttick_format.hpp"

namespace tav::storage::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;

//! A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device device;
        path_ = fs::temp_directory_path() / ("tav_ovt_" + std::to_string(device()) + std::to_string(device()));
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const fs::path& path() const { return path_; }
    [[nodiscard]] fs::path operator/(const std::string& name) const { return path_ / name; }
    //! The file names in the folder, sorted.
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

struct FixtureTick {
    std::int64_t timestamp_micros = 0;
    std::int64_t bid = 0;
    std::int64_t ask = 0;
    std::int64_t volume = 0;
    std::uint32_t flags = 0;
};

//! `count` ticks one microsecond apart from 1000, bid 100000 + i, ask bid + 2.
inline std::vector<FixtureTick> rising_ticks(std::size_t count) {
    std::vector<FixtureTick> ticks;
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<std::int64_t>(i);
        ticks.push_back({1000 + n, 100000 + n, 100002 + n, n, 0});
    }
    return ticks;
}

//! The two-entry metadata block of the fixtures: 20 bytes.
inline Bytes fixture_metadata() {
    Bytes out = ovttick_format::encode_tlv_text(ovttick_format::TLV_SYMBOL, "EURUSD");
    const Bytes digits = ovttick_format::encode_tlv_uint16(ovttick_format::TLV_DISPLAY_DIGITS, 5);
    out.insert(out.end(), digits.begin(), digits.end());
    return out;
}

inline void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

inline Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes out(text.size());
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

//! Writes an OVTTICK file the way the importer lays it out, plus `trailing`
//! zero bytes after the records; returns its identity.
inline FileUuid write_ovttick(const fs::path& path, const std::vector<FixtureTick>& ticks,
                              const Bytes& metadata = fixture_metadata(), std::size_t trailing = 0,
                              std::uint64_t price_scale = 100000) {
    const FileUuid uuid = FileUuid::random();
    const std::int64_t first = ticks.empty() ? 0 : ticks.front().timestamp_micros;
    const std::int64_t last = ticks.empty() ? 0 : ticks.back().timestamp_micros;
    const auto header = ovttick_format::pack_header(uuid, metadata.size(), ticks.size(), first, last, price_scale);
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), metadata.begin(), metadata.end());
    for (const auto& t : ticks) {
        const auto record = ovttick_format::pack_tick_record(t.timestamp_micros, t.bid, t.ask, t.volume, t.flags);
        file.insert(file.end(), record.begin(), record.end());
    }
    file.resize(file.size() + trailing);
    write_bytes(path, file);
    return uuid;
}

//! One overwrite of bytes at an offset.
struct Patch {
    std::uint64_t offset = 0;
    Bytes bytes;
};

template <class T>
Patch put(std::uint64_t offset, T value) {
    Patch patch{offset, Bytes(sizeof(T))};
    core::little_endian::store(std::span(patch.bytes), 0, value);
    return patch;
}

inline Patch put_u16(std::uint64_t offset, std::uint16_t value) { return put(offset, value); }
inline Patch put_u32(std::uint64_t offset, std::uint32_t value) { return put(offset, value); }
inline Patch put_u64(std::uint64_t offset, std::uint64_t value) { return put(offset, value); }
inline Patch put_i64(std::uint64_t offset, std::int64_t value) { return put(offset, value); }
inline Patch zeros(std::uint64_t offset, std::size_t count) { return Patch{offset, Bytes(count)}; }

inline std::vector<Patch> operator+(std::vector<Patch> a, const std::vector<Patch>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

//! Overwrites bytes in place (growing the file when a patch runs past its end).
inline void patch_file(const fs::path& path, const std::vector<Patch>& patches) {
    Bytes bytes = read_bytes(path);
    for (const auto& patch : patches) {
        if (bytes.size() < patch.offset + patch.bytes.size()) {
            bytes.resize(patch.offset + patch.bytes.size());
        }
        std::memcpy(bytes.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
    }
    write_bytes(path, bytes);
}

inline void truncate_file(const fs::path& path, std::uintmax_t size) { fs::resize_file(path, size); }

//! The message of the `Error` that `action` throws; fails the test otherwise.
template <class Error, class Action>
std::string message_of(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no error was raised";
    return {};
}

}  // namespace tav::storage::testing
