// drawing/PropertyValidationError.hpp
//
// The refusal of a property draft: one message per failing property key (or
// "geometry" / "enabled_levels" for checks spanning several keys), in the
// order the failures were found. It is a value error, so callers that treat
// every drawing-model refusal alike need not know it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "drawing/DrawingErrors.hpp"

namespace tav::drawing {

class PropertyValidationError : public ValueError {
public:
    using Errors = std::vector<std::pair<std::string, std::string>>;

    //! The message is every entry as "key: message", joined by "; ".
    explicit PropertyValidationError(Errors errors);

    [[nodiscard]] const Errors& errors() const noexcept { return errors_; }
    //! The message filed under `key`, or nullptr.
    [[nodiscard]] const std::string* error_for(const std::string& key) const;

private:
    Errors errors_;
};

}  // namespace tav::drawing
