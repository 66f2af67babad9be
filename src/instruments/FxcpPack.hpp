// instruments/FxcpPack.hpp
//
// The content of one conversion pack as read and checked by the codec: its
// metadata mapping and the observations as two parallel arrays.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/Json.hpp"

namespace tav::instruments {

class FxcpPack {
public:
    FxcpPack(core::Json metadata, std::vector<std::int64_t> timestamps_ns, std::vector<double> rates)
        : metadata_(std::move(metadata)), timestamps_ns_(std::move(timestamps_ns)), rates_(std::move(rates)) {}

    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }
    //! Epoch nanoseconds, in time order (equal times allowed).
    [[nodiscard]] const std::vector<std::int64_t>& timestamps_ns() const noexcept { return timestamps_ns_; }
    //! Midpoints, finite and positive, exactly as stored.
    [[nodiscard]] const std::vector<double>& rates() const noexcept { return rates_; }
    [[nodiscard]] std::size_t size() const noexcept { return timestamps_ns_.size(); }

private:
    core::Json metadata_;
    std::vector<std::int64_t> timestamps_ns_;
    std::vector<double> rates_;
};

}  // namespace tav::instruments
