// news/FixtureNewsNormalizer.hpp
//
// A deterministic normaliser of plain raw mappings whose keys already carry
// the normalised record's names ("title", "local_date", "forecast", ...): the
// same mapping under the same context always gives the same event. Checking
// tools run it by default; providers with their own raw layout bring their
// own normaliser.
#pragma once

#include "news/NormalizedNewsEvent.hpp"

namespace tav::news {

class FixtureNewsNormalizer : public NewsNormalizer {
public:
    //! Throws TypeError when `raw_event` is not an object, ValueError when "local_date"
    //! is absent or not an ISO date, when a scheduled event's local time is malformed
    //! ("Invalid local time: {text}") or its zone name malformed. An unknown zone name
    //! is no failure: the time is read as UTC ("provider_default").
    [[nodiscard]] NormalizedNewsEvent normalize(const core::Json& raw_event,
                                                const ProviderNormalizationContext& context) const override;
};

//! The text form of a raw field: nullopt for an absent key or null, a string as is,
//! other values as their JSON text (booleans as "True" and "False").
[[nodiscard]] std::optional<std::string> raw_field_text(const core::Json& raw_event, std::string_view key);

}  // namespace tav::news
