// indicator_engine_v2/IndicatorConfig.cpp
#include "indicator_engine_v2/IndicatorConfig.hpp"

#include <algorithm>
#include <utility>

#include "core/Uuid.hpp"

namespace tav::indicator_engine_v2 {

std::string new_indicator_id() {
    std::string id = core::random_uuid4();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
}

IndicatorConfig IndicatorConfig::create(std::string indicator_type, std::string namespace_name,
                                        const SettingValue& settings, bool visible, bool enabled, std::int64_t order,
                                        std::optional<std::string> pane_id) {
    IndicatorConfig config;
    config.indicator_id = new_indicator_id();
    config.indicator_type = std::move(indicator_type);
    config.namespace_name = std::move(namespace_name);
    config.settings = settings.is_object() ? settings : SettingValue::object();
    config.visible = visible;
    config.enabled = enabled;
    config.order = order;
    config.pane_id = std::move(pane_id);
    return config;
}

}  // namespace tav::indicator_engine_v2
