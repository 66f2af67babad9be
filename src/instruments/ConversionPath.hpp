// instruments/ConversionPath.hpp
//
// A route from one currency to another as an ordered list of steps. The path
// does not check that its steps join up; the resolver does when it walks one.
#pragma once

#include <string>
#include <vector>

#include "core/Json.hpp"
#include "instruments/ConversionGraphStep.hpp"

namespace tav::instruments {

class ConversionPath {
public:
    ConversionPath() = default;
    //! Validates both codes (ConversionContextError).
    ConversionPath(std::string_view source_currency, std::string_view target_currency,
                   std::vector<ConversionGraphStep> steps = {});

    [[nodiscard]] const std::string& source_currency() const noexcept { return source_currency_; }
    [[nodiscard]] const std::string& target_currency() const noexcept { return target_currency_; }
    [[nodiscard]] const std::vector<ConversionGraphStep>& steps() const noexcept { return steps_; }
    //! "identity" without steps, "triangulated" with more than one, else the step's orientation.
    [[nodiscard]] std::string classification() const;

    //! {"source_currency", "target_currency", "classification", "steps"}.
    [[nodiscard]] core::Json to_json() const;
    //! Validates the codes, builds the steps, ignores "classification".
    [[nodiscard]] static ConversionPath from_json(const core::Json& mapping);

    bool operator==(const ConversionPath&) const = default;

private:
    std::string source_currency_;
    std::string target_currency_;
    std::vector<ConversionGraphStep> steps_;
};

}  // namespace tav::instruments
