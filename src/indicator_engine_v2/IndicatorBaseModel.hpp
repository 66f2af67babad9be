// indicator_engine_v2/IndicatorBaseModel.hpp
//
// The passive calculator built from a definition and one configuration. It
// holds metadata, settings and calculation state only: no timers, threads,
// widgets or callbacks. Only the runtime calls its calculations, and only the
// manager replaces its configuration or resets its state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Json.hpp"
#include "indicator_engine_v2/IndicatorConfig.hpp"
#include "indicator_engine_v2/IndicatorDefinition.hpp"
#include "indicator_engine_v2/IndicatorPrimitive.hpp"
#include "indicator_engine_v2/IndicatorRuntimeContext.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorBaseModel {
public:
    IndicatorBaseModel(IndicatorDefinition definition, IndicatorConfig config);
    virtual ~IndicatorBaseModel() = default;
    IndicatorBaseModel(const IndicatorBaseModel&) = delete;
    IndicatorBaseModel& operator=(const IndicatorBaseModel&) = delete;

    [[nodiscard]] const IndicatorDefinition& definition() const noexcept { return definition_; }
    [[nodiscard]] const IndicatorConfig& config() const noexcept { return config_; }
    void set_config(IndicatorConfig config) { config_ = std::move(config); }
    //! Mutable calculation state, empty after construction and after `reset_state`.
    [[nodiscard]] core::Json& state() noexcept { return state_; }
    [[nodiscard]] const core::Json& state() const noexcept { return state_; }

    [[nodiscard]] const std::string& indicator_id() const noexcept { return config_.indicator_id; }
    [[nodiscard]] const std::string& indicator_type() const noexcept { return config_.indicator_type; }
    //! The configuration's namespace ":" type.
    [[nodiscard]] std::string qualified_type() const;
    [[nodiscard]] bool visible() const noexcept { return config_.visible; }
    [[nodiscard]] bool enabled() const noexcept { return config_.enabled; }

    //! Every output from the source data in the context.
    [[nodiscard]] virtual IndicatorOutputMap calculate_full(const IndicatorRuntimeContext& context) = 0;
    //! The outputs recomputed from bar `changed_from` on, or nullopt to ask for
    //! a full calculation (what the base answers).
    [[nodiscard]] virtual std::optional<IndicatorOutputMap> update_incremental(
        const IndicatorRuntimeContext& context, const IndicatorOutputMap& previous_outputs,
        std::int64_t changed_from);
    //! Empties `state`; a subclass calls this and drops caches of its own.
    virtual void reset_state();

private:
    IndicatorDefinition definition_;
    IndicatorConfig config_;
    core::Json state_ = core::Json::object();
};

}  // namespace tav::indicator_engine_v2
