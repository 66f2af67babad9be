// indicator_engine_v2/IndicatorBaseModel.cpp
#include "indicator_engine_v2/IndicatorBaseModel.hpp"

#include <utility>

namespace tav::indicator_engine_v2 {

IndicatorBaseModel::IndicatorBaseModel(IndicatorDefinition definition, IndicatorConfig config)
    : definition_(std::move(definition)), config_(std::move(config)) {}

std::string IndicatorBaseModel::qualified_type() const { return config_.namespace_name + ":" + config_.indicator_type; }

std::optional<IndicatorOutputMap> IndicatorBaseModel::update_incremental(const IndicatorRuntimeContext&,
                                                                         const IndicatorOutputMap&, std::int64_t) {
    return std::nullopt;
}

void IndicatorBaseModel::reset_state() { state_ = core::Json::object(); }

}  // namespace tav::indicator_engine_v2
