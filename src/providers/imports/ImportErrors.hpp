// providers/imports/ImportErrors.hpp
//
// The errors of the import engine. All belong to the invalid-value family
// (core::ValueError), so a handler written for the registries' unknown-id
// errors takes them too; each carries an ImportErrorCategory.
#pragma once

#include <string>

#include "core/EnumText.hpp"
#include "core/Errors.hpp"
#include "providers/imports/ImportEnums.hpp"

namespace tav::providers::imports {

class ImportWorkflowError : public core::ValueError {
public:
    //! The category may be a member or its text; a text that names no category
    //! throws core::ValueError here, before any error of this type exists.
    ImportWorkflowError(const core::EnumOrText<ImportErrorCategory>& category, const std::string& message);

    [[nodiscard]] ImportErrorCategory category() const noexcept { return category_; }

private:
    ImportErrorCategory category_;
};

class ImportMappingRequired : public ImportWorkflowError {
public:
    static constexpr const char* DEFAULT_MESSAGE = "CSV column or metadata mapping requires confirmation.";
    explicit ImportMappingRequired(const std::string& message = DEFAULT_MESSAGE)
        : ImportWorkflowError(ImportErrorCategory::MAPPING_REQUIRED, message) {}
};

class ImportCancelled : public ImportWorkflowError {
public:
    static constexpr const char* DEFAULT_MESSAGE = "Import cancelled.";
    explicit ImportCancelled(const std::string& message = DEFAULT_MESSAGE)
        : ImportWorkflowError(ImportErrorCategory::CANCELLED, message) {}
};

}  // namespace tav::providers::imports
