// storage/ovt_layout_rules.hpp
//
// The byte-range, overlap and record rules that the OVTTICK validator and the
// OVTINDEX source check share. The messages are the same in both; only the
// error type differs, so each rule is a template over it.
//
// Offsets and lengths come from untrusted headers: every sum and product is
// formed so that it cannot wrap around (a wrapped range would pass the check
// and send a reader far outside the file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/LittleEndian.hpp"
#include "storage/BlockFileReader.hpp"
#include "storage/ovttick_format.hpp"

namespace tav::storage::ovt_layout {

template <class Error>
[[noreturn]] void raise(std::string_view name, std::string_view rest) {
    std::string message(name);
    message += rest;
    throw Error(message);
}

//! Range rule for `count` items of `unit` bytes at `offset`: the range may be
//! empty and may end exactly at the end of the file.
template <class Error>
void check_range(std::string_view name, std::uint64_t offset, std::uint64_t count, std::uint64_t unit,
                 std::uint64_t file_size) {
    if (offset > file_size) {
        raise<Error>(name, " offset is beyond end of file.");
    }
    const std::uint64_t room = file_size - offset;
    if (unit != 0 && count > room / unit) {
        raise<Error>(name, " range extends beyond end of file.");
    }
}

//! Present-range rule: a flagged region must be non-empty and not at offset 0.
template <class Error>
void check_present_range(std::string_view name, std::uint64_t offset, std::uint64_t length, std::uint64_t file_size) {
    if (offset == 0 || length == 0) {
        raise<Error>(name, " range must be non-empty when present.");
    }
    check_range<Error>(name, offset, length, 1, file_size);
}

//! Ranges that are empty or only touch do not overlap. Both ranges have been
//! checked to lie inside the file, so the ends cannot wrap.
[[nodiscard]] constexpr bool overlaps(std::uint64_t a, std::uint64_t a_length, std::uint64_t b,
                                      std::uint64_t b_length) noexcept {
    if (a_length == 0 || b_length == 0) {
        return false;
    }
    const std::uint64_t start = a > b ? a : b;
    const std::uint64_t a_end = a + a_length;
    const std::uint64_t b_end = b + b_length;
    return start < (a_end < b_end ? a_end : b_end);
}

template <class Error>
void check_no_overlap(std::string_view left_name, std::uint64_t a, std::uint64_t a_length,
                      std::string_view right_name, std::uint64_t b, std::uint64_t b_length) {
    if (overlaps(a, a_length, b, b_length)) {
        std::string message(left_name);
        message += " overlaps ";
        message += right_name;
        message += '.';
        throw Error(message);
    }
}

//! Walks the metadata entries without reading their values; returns their
//! number. The caller has checked the block lies inside the file.
template <class Error>
std::uint64_t walk_metadata(BlockFileReader& file, std::uint64_t offset, std::uint64_t length,
                            std::string_view truncated_message, std::string_view beyond_prefix,
                            std::string_view beyond_suffix) {
    file.seek(offset);
    std::uint64_t remaining = length;
    std::uint64_t count = 0;
    while (remaining != 0) {
        if (remaining < ovttick_format::TLV_HEADER_SIZE) {
            throw Error(std::string(truncated_message));
        }
        const auto entry = file.next(ovttick_format::TLV_HEADER_SIZE);
        if (entry.size() < ovttick_format::TLV_HEADER_SIZE) {
            throw Error(std::string(truncated_message));  // the file shrank under us
        }
        const auto field_type = core::little_endian::load<std::uint16_t>(entry, 0);
        const auto value_length = core::little_endian::load<std::uint32_t>(entry, 2);
        remaining -= ovttick_format::TLV_HEADER_SIZE;
        if (value_length > remaining) {
            std::string message(beyond_prefix);
            message += std::to_string(field_type);
            message += beyond_suffix;
            throw Error(message);
        }
        file.skip(value_length);
        remaining -= value_length;
        ++count;
    }
    return count;
}

//! The record rules, in their order, over `count` records from `offset`.
//! `on_record(index, timestamp)` sees every record that passed. Reads in
//! blocks and allocates nothing per record.
template <class Error, class OnRecord>
void scan_records(BlockFileReader& file, std::uint64_t offset, std::uint64_t count, OnRecord&& on_record) {
    namespace le = core::little_endian;
    using namespace ovttick_format;
    file.seek(offset);
    std::int64_t previous = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        const auto record = file.next(TICK_RECORD_SIZE);
        if (record.size() < TICK_RECORD_SIZE) {
            throw Error("Tick record " + std::to_string(index) + " is truncated.");
        }
        const auto timestamp = le::load<std::int64_t>(record, record_field::TIMESTAMP);
        if (index > 0 && timestamp < previous) {
            throw Error("Tick timestamps are not monotonic.");
        }
        if (le::load<std::int64_t>(record, record_field::ASK) < le::load<std::int64_t>(record, record_field::BID)) {
            throw Error("Ask price is less than bid price.");
        }
        if ((le::load<std::uint32_t>(record, record_field::FLAGS) & ~KNOWN_RECORD_FLAGS) != 0) {
            throw Error("Unknown v1 record flag bits are set.");
        }
        if (le::load<std::uint32_t>(record, record_field::RESERVED) != 0) {
            throw Error("Tick record reserved field must be zero.");
        }
        on_record(index, timestamp);
        previous = timestamp;
    }
}

}  // namespace tav::storage::ovt_layout
