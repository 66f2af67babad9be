// storage/Tick.cpp
#include "storage/Tick.hpp"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace tav::storage {

namespace {

bool same_value(double a, double b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }

// Equal values (every NaN, both zeros) must give equal hashes.
std::uint64_t value_bits(double value) noexcept {
    if (std::isnan(value)) {
        return 0x7FF8000000000000ull;
    }
    return value == 0.0 ? 0 : std::bit_cast<std::uint64_t>(value);
}

void print_instant(std::ostream& out, core::UtcTimeNs instant) {
    using namespace std::chrono;
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<nanoseconds> time{instant - day};
    char text[48];
    std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02lld:%02lld:%02lld.%09lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
    out << text;
}

void mix(std::size_t& seed, std::uint64_t value) noexcept {
    seed ^= std::hash<std::uint64_t>{}(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

}  // namespace

bool operator==(const Tick& a, const Tick& b) noexcept {
    return a.timestamp() == b.timestamp() && same_value(a.bid(), b.bid()) && same_value(a.ask(), b.ask()) &&
           same_value(a.mid(), b.mid()) && same_value(a.volume(), b.volume()) && a.flags() == b.flags();
}

std::ostream& operator<<(std::ostream& out, const Tick& tick) {
    out << "Tick(timestamp=";
    print_instant(out, tick.timestamp());
    out << ", bid=" << tick.bid() << ", ask=" << tick.ask()
        << ", mid=" << tick.mid() << ", volume=" << tick.volume() << ", flags=[";
    const char* separator = "";
    for (const auto name : tick.flags().names()) {
        out << separator << name;
        separator = ", ";
    }
    return out << "])";
}

}  // namespace tav::storage

std::size_t std::hash<tav::storage::Tick>::operator()(const tav::storage::Tick& tick) const noexcept {
    std::size_t seed = 0;
    tav::storage::mix(seed, static_cast<std::uint64_t>(tav::core::epoch_ns(tick.timestamp())));
    tav::storage::mix(seed, tav::storage::value_bits(tick.bid()));
    tav::storage::mix(seed, tav::storage::value_bits(tick.ask()));
    tav::storage::mix(seed, tav::storage::value_bits(tick.mid()));
    tav::storage::mix(seed, tav::storage::value_bits(tick.volume()));
    tav::storage::mix(seed, tick.flags().bits());
    return seed;
}
