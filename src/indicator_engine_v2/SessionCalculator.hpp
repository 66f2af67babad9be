// indicator_engine_v2/SessionCalculator.hpp
//
// The single-session range calculator the Session model runs. The model
// depends only on this interface; `UtcSessionCalculator` runs the chart's
// market-session overlay (`indicators::SessionIndicator`) over the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "indicator_engine_v2/SessionOverlayData.hpp"
#include "indicators/SessionIndicator.hpp"

namespace tav::indicator_engine_v2 {

//! One session's calculator settings; a new record holds the London defaults.
using SessionSettings = indicators::SessionSettings;

class SessionCalculator {
public:
    virtual ~SessionCalculator() = default;

    [[nodiscard]] virtual const SessionSettings& settings() const noexcept = 0;
    virtual void set_settings(SessionSettings settings) = 0;
    [[nodiscard]] virtual bool enabled() const noexcept = 0;
    virtual void set_enabled(bool enabled) = 0;
    //! Nothing when switched off, without a table, or when `current_bar`
    //! (clamped to the row count) is 0 or less. Otherwise the overlay of the
    //! first `current_bar` rows: the maximal runs of consecutive rows whose UTC
    //! time of day t has start <= t < end (or t >= start || t < end for a
    //! session over midnight), as inclusive index pairs, with default switches.
    [[nodiscard]] virtual std::optional<SessionOverlayData> build_data(const core::CandleSeries* table,
                                                                       std::int64_t current_bar) const = 0;
    //! Drops any incremental membership cache.
    virtual void invalidate_cache() = 0;
};

using SessionCalculatorFactory = std::function<std::unique_ptr<SessionCalculator>()>;

class UtcSessionCalculator final : public SessionCalculator {
public:
    [[nodiscard]] const SessionSettings& settings() const noexcept override { return overlay_.settings; }
    void set_settings(SessionSettings settings) override { overlay_.settings = std::move(settings); }
    [[nodiscard]] bool enabled() const noexcept override { return overlay_.enabled; }
    void set_enabled(bool enabled) override { overlay_.enabled = enabled; }
    [[nodiscard]] std::optional<SessionOverlayData> build_data(const core::CandleSeries* table,
                                                               std::int64_t current_bar) const override;
    void invalidate_cache() override { overlay_._invalidate_ovt_cache(); }

private:
    indicators::SessionIndicator overlay_;
};

//! The value as an integer (a real cut toward zero) clamped to 0-255; 42 when
//! it cannot be read as an integer.
[[nodiscard]] int coerce_session_alpha(const core::Json& value);
//! The trimmed text split at ":": hour, then minute (0 when absent; further
//! parts ignored), as "HH:MM" when both are whole numbers in range, else `fallback`.
[[nodiscard]] std::string session_time_text_or(const core::Json& value, const std::string& fallback);

}  // namespace tav::indicator_engine_v2
