// ovt_engine/core/synthetic_data.cpp
#include "ovt_engine/core/synthetic_data.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace tav::ovt_engine {

namespace {

// splitmix64 seeding a xoshiro256**: small, fast, and fully specified here.
class Random {
public:
    explicit Random(std::uint64_t seed) noexcept {
        for (auto& word : state_) {
            seed += 0x9E3779B97F4A7C15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word = z ^ (z >> 31);
        }
    }

    //! Uniform in [0, 1) with 53 random bits.
    double unit() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    double uniform(double low, double high) noexcept { return low + (high - low) * unit(); }

    //! Box-Muller; one draw per call so that the order of draws is the order of calls.
    double normal(double mean, double sigma) noexcept {
        const double u1 = 1.0 - unit();  // (0, 1]: the logarithm stays finite
        const double u2 = unit();
        return mean + sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

    std::uint64_t next() noexcept {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    std::uint64_t state_[4]{};
};

}  // namespace

std::vector<Candle> generate_synthetic_ohlc(std::int64_t count, std::uint64_t seed) {
    using namespace std::chrono;
    constexpr double START_PRICE = 1.1;
    constexpr double VOLATILITY = 0.00045;
    constexpr double PRICE_FLOOR = 0.0001;
    const core::UtcTime start = sys_days{year{2024} / January / 1};

    std::vector<Candle> candles;
    if (count <= 0) {
        return candles;
    }
    candles.reserve(static_cast<std::size_t>(count));
    Random random(seed);
    double price = START_PRICE;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto x = static_cast<double>(i);
        const double wave = std::sin(x / 111.0) * 0.00012;
        const double drift = std::sin(x / 1200.0) * 1.5e-5;
        const double open = price;
        const double close = std::max(PRICE_FLOOR, open + random.normal(drift + wave, VOLATILITY * 0.38));
        const double wick = std::abs(random.normal(VOLATILITY * 0.55, VOLATILITY * 0.22));
        const double high = std::max(open, close) + wick;
        const double low = std::max(PRICE_FLOOR, std::min(open, close) - wick * random.uniform(0.65, 1.25));
        candles.push_back(Candle{i, start + minutes{i}, open, high, low, close, std::nullopt});
        price = close;
    }
    return candles;
}

}  // namespace tav::ovt_engine
