// indicator_engine_v2/IndicatorTemplateStore.hpp
//
// Named settings templates per indicator type, held in memory only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indicator_engine_v2/IndicatorDefinition.hpp"

namespace tav::indicator_engine_v2 {

struct IndicatorTemplate {
    std::string name;
    std::string indicator_type;
    SettingValue settings = SettingValue::object();
    bool visible = true;
    bool operator==(const IndicatorTemplate&) const = default;
};

class IndicatorTemplateStore {
public:
    //! Stores under (type, name), replacing a template stored under the same pair.
    void save(IndicatorTemplate indicator_template);
    [[nodiscard]] std::optional<IndicatorTemplate> get(std::string_view indicator_type, std::string_view name) const;
    //! The templates of that type by name, in ascending code-point order.
    [[nodiscard]] std::vector<IndicatorTemplate> list_for_type(std::string_view indicator_type) const;

private:
    std::vector<IndicatorTemplate> templates_;
};

}  // namespace tav::indicator_engine_v2
