#include "indicator_engine_v2/IndicatorTemplateStore.hpp"

#include <algorithm>
#include <utility>

namespace tav::indicator_engine_v2 {

void IndicatorTemplateStore::save(IndicatorTemplate indicator_template) {
    for (IndicatorTemplate& held : templates_) {
        if (held.indicator_type == indicator_template.indicator_type && held.name == indicator_template.name) {
            held = std::move(indicator_template);
            return;
        }
    }
    templates_.push_back(std::move(indicator_template));
}

std::optional<IndicatorTemplate> IndicatorTemplateStore::get(std::string_view indicator_type,
                                                             std::string_view name) const {
    for (const IndicatorTemplate& held : templates_) {
        if (held.indicator_type == indicator_type && held.name == name) return held;
    }
    return std::nullopt;
}

std::vector<IndicatorTemplate> IndicatorTemplateStore::list_for_type(std::string_view indicator_type) const {
    std::vector<IndicatorTemplate> found;
    for (const IndicatorTemplate& held : templates_) {
        if (held.indicator_type == indicator_type) found.push_back(held);
    }
    // Byte order of UTF-8 text is its code-point order.
    std::sort(found.begin(), found.end(), [](const IndicatorTemplate& a, const IndicatorTemplate& b) {
        return static_cast<std::string_view>(a.name).compare(b.name) < 0;
    });
    return found;
}

}  // namespace tav::indicator_engine_v2
