// providers/provider_sdk/ProviderNormalizers.cpp
#include "providers/provider_sdk/ProviderNormalizers.hpp"

#include <algorithm>

#include "core/IsoTime.hpp"

namespace tav::providers {

std::optional<ProviderCapability> normalize_capability(const ProviderCapabilityValue& value) noexcept {
    return value.member();
}

core::MarketId normalize_market_id(const storage::MarketIdValue& value) noexcept {
    return normalize_enum(value, core::MarketId::UNKNOWN);
}

core::ExchangeId normalize_exchange_id(const storage::ExchangeIdValue& value) noexcept {
    return normalize_enum(value, core::ExchangeId::UNKNOWN);
}

core::InstrumentType normalize_instrument_type(const InstrumentTypeValue& value) noexcept {
    return normalize_enum(value, core::InstrumentType::UNKNOWN);
}

storage::UniversalRecordType normalize_record_type(const storage::RecordTypeValue& value) noexcept {
    return normalize_enum(value, storage::UniversalRecordType::UNKNOWN);
}

std::string normalize_lookup_key(std::string_view value) {
    std::string key(core::trim_ascii(value));
    std::transform(key.begin(), key.end(), key.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return key;
}

std::string normalize_provider_id(std::string_view value) {
    std::string id = normalize_lookup_key(value);
    std::replace(id.begin(), id.end(), ' ', '_');
    return id;
}

}  // namespace tav::providers
