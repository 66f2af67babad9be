// storage/CoverageRange.cpp
#include "storage/CoverageRange.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::storage {

std::optional<core::UtcTimeNs> try_catalogue_timestamp(const TimeValue& value) noexcept {
    // The VAZA reader's reading of boundary times, so the catalogue and the
    // container agree on what a metadata timestamp means.
    if (const auto ns = vaza_epoch_ns(value)) {
        return core::from_epoch_ns(*ns);
    }
    return std::nullopt;
}

core::UtcTimeNs catalogue_timestamp(const TimeValue& value) {
    if (const auto instant = try_catalogue_timestamp(value)) {
        return *instant;
    }
    throw core::ValueError("Invalid timestamp: " + value.repr());
}

std::string catalogue_timestamp_text(core::UtcTimeNs instant) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const long long fraction = (instant - seconds).count();
    std::array<char, core::ISO_TEXT_CAPACITY + 12> text{};
    std::size_t length = core::write_iso_naive(text.data(), core::LocalTime{seconds.time_since_epoch()},
                                               core::IsoPrecision::SECONDS);
    if (fraction != 0) {
        if (fraction % 1000 == 0) {
            length += static_cast<std::size_t>(std::snprintf(text.data() + length, text.size() - length, ".%06lld",
                                                             fraction / 1000));
        } else {
            length += static_cast<std::size_t>(
                std::snprintf(text.data() + length, text.size() - length, ".%09lld", fraction));
        }
    }
    return std::string(text.data(), length);
}

CoverageRange::CoverageRange(core::UtcTimeNs start, core::UtcTimeNs end) : start_(start), end_(end) {
    if (end < start) {
        throw core::ValueError("Coverage end must be greater than or equal to start.");
    }
}

CoverageRange CoverageRange::parse(const TimeValue& start, const TimeValue& end) {
    return CoverageRange(catalogue_timestamp(start), catalogue_timestamp(end));
}

core::Json CoverageRange::to_dict() const {
    core::Json out = core::Json::object();
    out["start"] = catalogue_timestamp_text(start_);
    out["end"] = catalogue_timestamp_text(end_);
    return out;
}

namespace {

//! Whether a range starting at `start` joins one ending at `end`: start <= end + tolerance,
//! worked out without overflowing at either end of the nanosecond range.
bool joins(core::UtcTimeNs start, core::UtcTimeNs end, core::Nanoseconds tolerance) noexcept {
    if (start <= end) {
        return true;
    }
    const auto gap = static_cast<std::uint64_t>(start.time_since_epoch().count()) -
                     static_cast<std::uint64_t>(end.time_since_epoch().count());
    return tolerance.count() >= 0 && gap <= static_cast<std::uint64_t>(tolerance.count());
}

}  // namespace

std::vector<CoverageRange> merge_ranges(std::span<const CoverageRange> ranges, core::Nanoseconds tolerance) {
    std::vector<CoverageRange> sorted(ranges.begin(), ranges.end());
    std::sort(sorted.begin(), sorted.end(), [](const CoverageRange& a, const CoverageRange& b) {
        return a.start() != b.start() ? a.start() < b.start() : a.end() < b.end();
    });
    std::vector<CoverageRange> merged;
    for (const CoverageRange& range : sorted) {
        if (!merged.empty() && joins(range.start(), merged.back().end(), tolerance)) {
            merged.back() = CoverageRange(merged.back().start(), std::max(merged.back().end(), range.end()));
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

std::vector<CoverageRange> subtract_ranges(const CoverageRange& requested, std::span<const CoverageRange> existing) {
    constexpr core::Nanoseconds ONE_NS{1};
    std::vector<CoverageRange> gaps;
    core::UtcTimeNs cursor = requested.start();
    for (const CoverageRange& segment : merge_ranges(existing)) {
        if (segment.end() < cursor) {
            continue;
        }
        if (segment.start() > requested.end()) {
            break;
        }
        if (segment.start() > cursor) {
            gaps.emplace_back(cursor, std::min(segment.start() - ONE_NS, requested.end()));
        }
        if (segment.end() >= requested.end()) {
            // Also keeps segment end + 1 ns from overflowing at the top of the range.
            return gaps;
        }
        cursor = std::max(cursor, segment.end() + ONE_NS);
    }
    if (cursor <= requested.end()) {
        gaps.emplace_back(cursor, requested.end());
    }
    return gaps;
}

core::Json ranges_to_list(std::span<const CoverageRange> ranges) {
    core::Json list = core::Json::array();
    for (const CoverageRange& range : ranges) {
        list.push_back(range.to_dict());
    }
    return list;
}

}  // namespace tav::storage
