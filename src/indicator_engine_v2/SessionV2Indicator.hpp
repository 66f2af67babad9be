// indicator_engine_v2/SessionV2Indicator.hpp
//
// The market-session model: one configured session, calculated in full on
// every call by its session calculator, returned as a session box, a
// background fill, the boundaries and the labels of its ranges.
#pragma once

#include <memory>

#include "indicator_engine_v2/IndicatorBaseModel.hpp"
#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "indicator_engine_v2/SessionCalculator.hpp"

namespace tav::indicator_engine_v2 {

class SessionV2Indicator final : public IndicatorBaseModel {
public:
    //! Without a calculator the model runs a `UtcSessionCalculator`.
    SessionV2Indicator(IndicatorDefinition definition, IndicatorConfig config,
                       std::unique_ptr<SessionCalculator> calculator = nullptr);

    //! Reads "dataframe" (required: KeyError "'dataframe'") and "current_bar"
    //! (the row count when missing) and returns "session_boxes",
    //! "background_fill", "boundaries" and "labels".
    [[nodiscard]] IndicatorOutputMap calculate_full(const IndicatorRuntimeContext& context) override;
    void reset_state() override;

    [[nodiscard]] const SessionCalculator& calculator() const noexcept { return *calculator_; }

private:
    //! Copies the instance's settings into the calculator and switches it on.
    void synchronize_settings();

    std::unique_ptr<SessionCalculator> calculator_;
};

//! The Session definition; its factory builds models over calculators from
//! `calculator_factory` (a `UtcSessionCalculator` when none is given).
[[nodiscard]] IndicatorDefinition session_v2_definition(SessionCalculatorFactory calculator_factory = nullptr);
//! Registers the Session definition (failing as `register_definition` does) and returns it.
IndicatorDefinition register_session_v2(IndicatorRegistry& registry,
                                        SessionCalculatorFactory calculator_factory = nullptr);

}  // namespace tav::indicator_engine_v2
