// indicators/IndicatorCacheKey.cpp
#include "indicators/IndicatorCacheKey.hpp"

namespace tav::indicators {

const core::Json* lineage_token(const core::CandleSeries& table) noexcept {
    const core::Json* token = table.attribute(SOURCE_IDENTITY_ATTRIBUTE);
    if (token == nullptr || token->is_null()) return nullptr;
    return token;
}

SourceIdentity lineage_identity(const core::CandleSeries& table) {
    if (const core::Json* token = lineage_token(table)) {
        return SourceIdentity{true, *token, nullptr};
    }
    return table_identity(table);
}

SourceIdentity table_identity(const core::CandleSeries& table) noexcept {
    return SourceIdentity{false, core::Json(), &table};
}

std::optional<std::int64_t> annotated_changed_from(const core::CandleSeries& table) noexcept {
    const core::Json* value = table.attribute(CHANGED_FROM_ATTRIBUTE);
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto raw = value->get<std::uint64_t>();
        return raw > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(raw);
    }
    return value->get<std::int64_t>();
}

}  // namespace tav::indicators
