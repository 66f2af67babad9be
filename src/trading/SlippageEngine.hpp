// trading/SlippageEngine.hpp
//
// Moves a fill price against the trader by a configured number of pips,
// fixed or drawn at random: buys open higher and close lower, sells open
// lower and close higher.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "trading/ExecutionQuote.hpp"

namespace tav::trading {

inline constexpr std::string_view ENTRY = "entry";
inline constexpr std::string_view EXIT = "exit";

//! The engine's own form of its settings.
struct SlippageConfig {
    bool enabled = false;
    std::string mode = "Fixed";
    //! Pips.
    double value = 0.0;
};

//! Settings as a configuration hands them over. Two families of names reach
//! the engine: the set-up record's (`slippage_enabled`, `slippage_value`,
//! `slippage_mode`) and `SlippageConfig`'s (`enabled`, `value`, `mode`). The
//! first present (non-null) of each pair wins; `symbol` decides the pip size.
struct SlippageSettings {
    core::Json slippage_enabled;
    core::Json enabled;
    core::Json slippage_value;
    core::Json value;
    core::Json slippage_mode;
    core::Json mode;
    core::Json symbol;

    [[nodiscard]] static SlippageSettings from_config(const SlippageConfig& config);
};

class SlippageEngine {
public:
    //! A uniform draw in [low, high].
    using UniformSource = std::function<double(double low, double high)>;

    //! Without settings, a default `SlippageConfig` (off). Without a source, a
    //! generator seeded from the operating system's entropy, kept for the
    //! engine's lifetime.
    explicit SlippageEngine(std::optional<SlippageSettings> settings = std::nullopt, UniformSource source = {});

    //! Replaces the settings; the generator is kept.
    void configure(SlippageSettings settings);
    [[nodiscard]] const SlippageSettings& settings() const noexcept { return settings_; }

    //! The price after slippage. The amount is drawn on every call in random
    //! mode; a direction other than "BUY" or "SELL" keeps the price.
    [[nodiscard]] double execution_price(double price, std::string_view direction, std::string_view action);

    //! Whether the settings switch slippage on (whatever the amount).
    [[nodiscard]] bool is_enabled() const noexcept;

    //! The slippage of one fill in price units (one draw in random mode).
    [[nodiscard]] double slippage_amount();

private:
    //! The settings as read once per configuration: fills run on every tick.
    struct Resolved {
        bool enabled = false;
        //! Not negative, finite; 0 when absent or unreadable.
        double pips = 0.0;
        bool random = false;
        double pip_size = 0.0;
    };
    [[nodiscard]] static Resolved resolve(const SlippageSettings& settings) noexcept;

    SlippageSettings settings_;
    Resolved resolved_;
    UniformSource source_;
};

}  // namespace tav::trading
