// drawing/DrawingCommand.cpp
#include "drawing/DrawingCommand.hpp"

namespace tav::drawing {

bool drawing_forms_equal(const core::Json& a, const core::Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !drawing_forms_equal(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!drawing_forms_equal(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    // Scalars: the library compares integers and floating numbers by value.
    return a == b;
}

}  // namespace tav::drawing
