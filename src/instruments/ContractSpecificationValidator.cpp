// instruments/ContractSpecificationValidator.cpp
#include "instruments/ContractSpecificationValidator.hpp"

namespace tav::instruments {

ContractValidationObservation ContractSpecificationValidator::observe(
    const ContractSpecification* specification) const {
    if (specification == nullptr) {
        return {"", false, "missing_contract_specification"};
    }
    const std::string& id = specification->specification_id();
    if (core::enum_text(specification->contract_unit()).empty()) {
        return {id, false, "missing_contract_unit"};
    }
    if (specification->contract_multiplier().sign() <= 0) {
        return {id, false, "invalid_multiplier"};
    }
    if (specification->contract_precision() < 0) {
        return {id, false, "invalid_precision"};
    }
    return {id, true, ""};
}

}  // namespace tav::instruments
