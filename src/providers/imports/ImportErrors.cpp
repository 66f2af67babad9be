// providers/imports/ImportErrors.cpp
#include "providers/imports/ImportErrors.hpp"

namespace tav::providers::imports {

namespace {

ImportErrorCategory checked_category(const core::EnumOrText<ImportErrorCategory>& category) {
    if (const auto member = category.member()) {
        return *member;
    }
    return core::parse_enum_strict<ImportErrorCategory>(category.text());
}

}  // namespace

ImportWorkflowError::ImportWorkflowError(const core::EnumOrText<ImportErrorCategory>& category,
                                         const std::string& message)
    : core::ValueError(message), category_(checked_category(category)) {}

}  // namespace tav::providers::imports
