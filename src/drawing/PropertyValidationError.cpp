// drawing/PropertyValidationError.cpp
#include "drawing/PropertyValidationError.hpp"

namespace tav::drawing {
namespace {

std::string joined(const PropertyValidationError::Errors& errors) {
    std::string text;
    for (const auto& [key, message] : errors) {
        if (!text.empty()) {
            text += "; ";
        }
        text += key + ": " + message;
    }
    return text;
}

}  // namespace

PropertyValidationError::PropertyValidationError(Errors errors) : ValueError(joined(errors)), errors_(std::move(errors)) {}

const std::string* PropertyValidationError::error_for(const std::string& key) const {
    for (const auto& [k, message] : errors_) {
        if (k == key) {
            return &message;
        }
    }
    return nullptr;
}

}  // namespace tav::drawing
