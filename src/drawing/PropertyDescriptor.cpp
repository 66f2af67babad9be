// drawing/PropertyDescriptor.cpp
#include "drawing/PropertyDescriptor.hpp"

namespace tav::drawing {

PropertyDescriptor PropertyDescriptor::templated() const {
    PropertyDescriptor copy = *this;
    copy.template_eligible = true;
    return copy;
}

PropertyDescriptor PropertyDescriptor::read_only_field() const {
    PropertyDescriptor copy = *this;
    copy.read_only = true;
    return copy;
}

PropertyDescriptor PropertyDescriptor::role(std::string toolbar_role) const {
    PropertyDescriptor copy = *this;
    copy.toolbar_role = std::move(toolbar_role);
    return copy;
}

PropertyDescriptor PropertyDescriptor::one_of(std::vector<std::string> choices) const {
    PropertyDescriptor copy = *this;
    copy.choices = std::move(choices);
    return copy;
}

PropertyDescriptor PropertyDescriptor::range(double minimum, double maximum) const {
    PropertyDescriptor copy = *this;
    copy.minimum = minimum;
    copy.maximum = maximum;
    return copy;
}

PropertyDescriptor _d(std::string key, std::string category, std::string value_type, PropertyValue default_value) {
    PropertyDescriptor d;
    d.key = std::move(key);
    d.category = std::move(category);
    d.value_type = std::move(value_type);
    d.default_value = std::move(default_value);
    return d;
}

}  // namespace tav::drawing
