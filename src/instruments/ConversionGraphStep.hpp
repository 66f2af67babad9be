// instruments/ConversionGraphStep.hpp
//
// One edge of a conversion route: from one currency to another, priced by a
// stored pair read either directly (multiply by its price) or inversely
// (divide by it).
#pragma once

#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::instruments {

class ConversionGraphStep {
public:
    //! Validates both codes and lower-cases the orientation; ConversionContextError
    //! "Invalid currency graph step." when the codes are equal, the orientation
    //! is neither "direct" nor "inverse", or the pair is not the one it implies.
    ConversionGraphStep(std::string_view source_currency, std::string_view target_currency, std::string_view pair,
                        std::string_view orientation);

    [[nodiscard]] const std::string& source_currency() const noexcept { return source_currency_; }
    [[nodiscard]] const std::string& target_currency() const noexcept { return target_currency_; }
    [[nodiscard]] const std::string& pair() const noexcept { return pair_; }
    [[nodiscard]] const std::string& orientation() const noexcept { return orientation_; }
    //! "PAIR:orientation".
    [[nodiscard]] std::string label() const { return pair_ + ":" + orientation_; }

    //! {"source_currency", "target_currency", "pair", "orientation"}.
    [[nodiscard]] core::Json to_json() const;
    //! Missing keys read as empty text; validated as the constructor does.
    [[nodiscard]] static ConversionGraphStep from_json(const core::Json& mapping);

    bool operator==(const ConversionGraphStep&) const = default;

private:
    std::string source_currency_;
    std::string target_currency_;
    std::string pair_;
    std::string orientation_;
};

//! The text of `key` in a mapping: empty when missing or null, a string as
//! is, any other value through its JSON text.
[[nodiscard]] std::string mapping_text(const core::Json& mapping, std::string_view key);

}  // namespace tav::instruments
