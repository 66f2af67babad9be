// instruments/ContractSpecificationValidator.hpp
//
// An informational check of a contract specification, for diagnostics: it
// reports instead of throwing.
#pragma once

#include <string>

#include "instruments/ContractSpecification.hpp"

namespace tav::instruments {

struct ContractValidationObservation {
    std::string specification_id;
    bool valid = false;
    //! Empty when valid, else "missing_contract_specification",
    //! "missing_contract_unit", "invalid_multiplier" or "invalid_precision".
    std::string reason;

    bool operator==(const ContractValidationObservation&) const = default;
};

class ContractSpecificationValidator {
public:
    //! No specification gives "missing_contract_specification" with an empty id.
    [[nodiscard]] ContractValidationObservation observe(const ContractSpecification* specification) const;
};

}  // namespace tav::instruments
