// trading/SlippageEngine.cpp
#include "trading/SlippageEngine.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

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

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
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
      source_(source ? std::move(source) : system_seeded_source()) {}

bool SlippageEngine::is_enabled() const noexcept {
    const auto enabled = setting_flag(first_present(settings_.slippage_enabled, settings_.enabled));
    return enabled && *enabled;
}

double SlippageEngine::slippage_amount() {
    if (!is_enabled()) return 0.0;
    const auto read = setting_number(first_present(settings_.slippage_value, settings_.value));
    double pips = read && !std::isnan(*read) ? std::max(0.0, *read) : 0.0;
    if (pips == 0.0 || !std::isfinite(pips)) return 0.0;
    const auto mode = setting_text(first_present(settings_.slippage_mode, settings_.mode));
    if (mode && equals_word(*mode, "random")) pips = source_(0.0, pips);
    const auto symbol = setting_text(settings_.symbol);
    return pips * pip_size_for_symbol(symbol ? *symbol : std::string_view());
}

double SlippageEngine::execution_price(double price, std::string_view direction, std::string_view action) {
    const double amount = slippage_amount();
    if (amount <= 0.0) return price;
    const bool entry = equals_word(action, ENTRY) && action.size() == ENTRY.size();
    const std::string side = upper(direction);
    if (side == BUY) return entry ? price + amount : price - amount;
    if (side == SELL) return entry ? price - amount : price + amount;
    return price;
}

}  // namespace tav::trading
