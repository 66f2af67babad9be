// indicator_engine_v2/EngineFixtures.hpp
//
// A scriptable model for the runtime tests and an hourly candle table for the
// session tests.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CandleSeries.hpp"
#include "indicator_engine_v2/IndicatorBaseModel.hpp"

namespace tav::indicator_engine_v2::test {

//! A model that returns one line whose only value counts its full calculations.
class ScriptedModel : public IndicatorBaseModel {
public:
    using IndicatorBaseModel::IndicatorBaseModel;

    IndicatorOutputMap calculate_full(const IndicatorRuntimeContext&) override {
        ++full_calls;
        IndicatorOutputMap outputs;
        outputs.set("line", IndicatorPrimitive{LinePrimitive{"line", primitive_visible, {double(full_calls)}}});
        outputs.set("note", core::Json("not drawn"));
        return outputs;
    }
    std::optional<IndicatorOutputMap> update_incremental(const IndicatorRuntimeContext&,
                                                         const IndicatorOutputMap& previous,
                                                         std::int64_t changed_from) override {
        ++incremental_calls;
        last_changed_from = changed_from;
        if (!answer_incremental) return std::nullopt;
        return previous;
    }
    void reset_state() override {
        IndicatorBaseModel::reset_state();
        ++resets;
    }

    int full_calls = 0;
    int incremental_calls = 0;
    int resets = 0;
    std::optional<std::int64_t> last_changed_from;
    bool answer_incremental = true;
    bool primitive_visible = true;
};

inline IndicatorDefinition scripted_definition(std::string type, std::vector<IndicatorInput> inputs,
                                               std::vector<IndicatorDependency> dependencies = {},
                                               bool incremental = false) {
    IndicatorDefinition definition;
    definition.indicator_type = std::move(type);
    definition.display_name = definition.indicator_type;
    definition.inputs = std::move(inputs);
    definition.outputs = {IndicatorOutput{"line", "line", true}};
    definition.dependencies = std::move(dependencies);
    definition.supports_incremental = incremental;
    definition.factory = [](const IndicatorDefinition& own, const IndicatorConfig& config) {
        return std::make_unique<ScriptedModel>(own, config);
    };
    return definition;
}

inline std::unique_ptr<ScriptedModel> scripted_model(const IndicatorDefinition& definition, bool visible = true,
                                                     bool enabled = true) {
    return std::make_unique<ScriptedModel>(
        definition, IndicatorConfig::create(definition.indicator_type, "ovt", core::Json::object(), visible, enabled));
}

//! `hours` hourly candles from 2024-01-02 00:00 UTC.
inline std::shared_ptr<core::CandleSeries> hourly_candles(int hours) {
    using namespace std::chrono;
    auto table = std::make_shared<core::CandleSeries>();
    const core::UtcTime start = sys_days{year{2024} / January / 2};
    for (int i = 0; i < hours; ++i) table->append(start + std::chrono::hours(i), 1.0 + i, 2.0 + i, 0.5 + i, 1.5 + i);
    return table;
}

}  // namespace tav::indicator_engine_v2::test
