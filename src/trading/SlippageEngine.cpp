// trading/SlippageEngine.cpp
#include "trading/SlippageEngine.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "core/AsciiText.hpp"
#include "trading/execution_settings.hpp"

namespace tav::trading {

namespace {

const core::Json& first_present(const core::Json& a, const core::Json& b) noexcept { return a.is_null() ? b : a; }

SlippageEngine::UniformSource system_seeded_source() {
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(*generator);
    };
}

}  // namespace

SlippageSettings SlippageSettings::from_config(const SlippageConfig& config) {
    SlippageSettings s;
    s.enabled = config.enabled;
    s.value = config.value;
    s.mode = config.mode;
    return s;
}

SlippageEngine::SlippageEngine(std::optional<SlippageSettings> settings, UniformSource source)
    : settings_(settings ? std::move(*settings) : SlippageSettings::from_config(SlippageConfig{})),
      resolved_(resolve(settings_)),
      source_(source ? std::move(source) : system_seeded_source()) {}

void SlippageEngine::configure(SlippageSettings settings) {
    settings_ = std::move(settings);
    resolved_ = resolve(settings_);
}

SlippageEngine::Resolved SlippageEngine::resolve(const SlippageSettings& settings) noexcept {
    Resolved r;
    const auto enabled = setting_flag(first_present(settings.slippage_enabled, settings.enabled));
    r.enabled = enabled && *enabled;
    const auto read = setting_number(first_present(settings.slippage_value, settings.value));
    const double pips = read && !std::isnan(*read) ? std::max(0.0, *read) : 0.0;
    r.pips = std::isfinite(pips) ? pips : 0.0;
    const auto mode = setting_text(first_present(settings.slippage_mode, settings.mode));
    r.random = mode && equals_word(*mode, "random");
    const auto symbol = setting_text(settings.symbol);
    r.pip_size = pip_size_for_symbol(symbol ? *symbol : std::string_view());
    return r;
}

bool SlippageEngine::is_enabled() const noexcept { return resolved_.enabled; }

double SlippageEngine::slippage_amount() {
    if (!resolved_.enabled || resolved_.pips == 0.0) return 0.0;
    const double pips = resolved_.random ? source_(0.0, resolved_.pips) : resolved_.pips;
    return pips * resolved_.pip_size;
}

double SlippageEngine::execution_price(double price, std::string_view direction, std::string_view action) {
    const double amount = slippage_amount();
    if (amount <= 0.0) return price;
    const bool entry = equals_word(action, ENTRY) && action.size() == ENTRY.size();
    if (core::equals_upper(direction, BUY)) return entry ? price + amount : price - amount;
    if (core::equals_upper(direction, SELL)) return entry ? price - amount : price + amount;
    return price;
}

}  // namespace tav::trading
