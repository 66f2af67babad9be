// providers/provider_sdk/ProviderNormalizers.hpp
//
// The one set of normalisers that turns loose text into enumeration members
// and lookup keys. Every reader of provider data goes through these, so a text
// is recognised the same way everywhere: a member only by exact value, an id
// by its trimmed, lower-case, underscore-joined form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/EnumText.hpp"
#include "core/MarketIdentifiers.hpp"
#include "providers/provider_sdk/ProviderEnums.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers {

using InstrumentTypeValue = core::EnumOrText<core::InstrumentType>;

//! The member held, else the member whose value equals the text exactly, else `fallback`.
template <core::TextEnum E>
[[nodiscard]] E normalize_enum(const core::EnumOrText<E>& value, E fallback) noexcept {
    return value.member().value_or(fallback);
}

//! The `ProviderCapability` of a member or exact value text; nothing for anything else.
[[nodiscard]] std::optional<ProviderCapability> normalize_capability(const ProviderCapabilityValue& value) noexcept;

//! The member, or `UNKNOWN` for anything unrecognised.
[[nodiscard]] core::MarketId normalize_market_id(const storage::MarketIdValue& value) noexcept;
[[nodiscard]] core::ExchangeId normalize_exchange_id(const storage::ExchangeIdValue& value) noexcept;
[[nodiscard]] core::InstrumentType normalize_instrument_type(const InstrumentTypeValue& value) noexcept;
[[nodiscard]] storage::UniversalRecordType normalize_record_type(const storage::RecordTypeValue& value) noexcept;

//! Trimmed of surrounding white space, lower case, every space turned into "_".
[[nodiscard]] std::string normalize_provider_id(std::string_view value);
//! Trimmed of surrounding white space and lower case; inner spaces stay.
[[nodiscard]] std::string normalize_lookup_key(std::string_view value);

}  // namespace tav::providers
