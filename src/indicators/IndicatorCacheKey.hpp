// indicators/IndicatorCacheKey.hpp
//
// The signature of a calculator's input: where the table comes from, its row
// count, and the last-row values and parameters the calculator reads. Equal
// signatures let a calculator hand back its memo without calculating.
//
// A table's source is its lineage token (the annotation
// "indicator_source_identity" that the replay's candle sources attach, kept
// while one lineage is extended or revised) or, without one, the address of
// the table object. An address says less than a token: a table freed and
// another built at the same place share it, which is why every signature also
// carries the row count, the last time and the last row's prices.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"

namespace tav::indicators {

//! The annotation holding a table's lineage token.
inline constexpr std::string_view SOURCE_IDENTITY_ATTRIBUTE = core::INDICATOR_SOURCE_IDENTITY_ATTRIBUTE;
//! The annotation holding the first row that may differ from the previous table of the lineage.
inline constexpr std::string_view CHANGED_FROM_ATTRIBUTE = core::INDICATOR_CHANGED_FROM_ATTRIBUTE;

struct SourceIdentity {
    //! True when `token` is a lineage token; false when `table` stands in.
    bool is_lineage = false;
    core::Json token;
    const void* table = nullptr;

    bool operator==(const SourceIdentity& other) const {
        if (is_lineage != other.is_lineage) return false;
        return is_lineage ? token == other.token : table == other.table;
    }
};

//! The lineage token of `table` when it carries one (a null annotation counts as absent).
[[nodiscard]] const core::Json* lineage_token(const core::CandleSeries& table) noexcept;
//! The lineage token, or the table's own identity when it carries none.
[[nodiscard]] SourceIdentity lineage_identity(const core::CandleSeries& table);
//! The table object's own identity, whatever its annotations say.
[[nodiscard]] SourceIdentity table_identity(const core::CandleSeries& table) noexcept;
//! The integer annotation "indicator_changed_from", or nothing.
[[nodiscard]] std::optional<std::int64_t> annotated_changed_from(const core::CandleSeries& table) noexcept;

class IndicatorCacheKey {
public:
    static constexpr std::size_t MAX_WORDS = 12;

    IndicatorCacheKey(SourceIdentity source, std::size_t rows) : source_(std::move(source)), rows_(rows) {}

    //! Doubles are compared bit for bit, so a NaN price matches itself.
    IndicatorCacheKey& add(double value) { return push(std::bit_cast<std::uint64_t>(value)); }
    IndicatorCacheKey& add(std::int64_t value) { return push(static_cast<std::uint64_t>(value)); }
    IndicatorCacheKey& add(int value) { return add(static_cast<std::int64_t>(value)); }
    IndicatorCacheKey& add(core::UtcTime time) { return add(static_cast<std::int64_t>(time.time_since_epoch().count())); }

    [[nodiscard]] const SourceIdentity& source() const noexcept { return source_; }
    [[nodiscard]] std::size_t rows() const noexcept { return rows_; }

    bool operator==(const IndicatorCacheKey& other) const {
        return rows_ == other.rows_ && count_ == other.count_ && words_ == other.words_ && source_ == other.source_;
    }

private:
    IndicatorCacheKey& push(std::uint64_t word) {
        // A calculator's signature layout is fixed at compile time; overflowing it is a coding error.
        if (count_ < MAX_WORDS) words_[count_++] = word;
        return *this;
    }

    SourceIdentity source_;
    std::size_t rows_ = 0;
    std::array<std::uint64_t, MAX_WORDS> words_{};
    std::size_t count_ = 0;
};

}  // namespace tav::indicators
