// trading/adapter/TradeIdGenerator.cpp
#include "trading/adapter/TradeIdGenerator.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

namespace tav::trading {

namespace {

std::string_view trade_id_generator_trimmed(std::string_view text) noexcept {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

TradeIdGenerator::TradeIdGenerator(std::int64_t next_id) noexcept : next_id_(std::max(next_id, DEFAULT_START)) {}

TradeIdGenerator::TradeIdGenerator(const core::Json& next_id) noexcept
    : next_id_(std::max(read_number(next_id).value_or(DEFAULT_START), DEFAULT_START)) {}

std::optional<std::int64_t> TradeIdGenerator::read_number(std::string_view text) noexcept {
    text = trade_id_generator_trimmed(text);
    if (text.empty()) return std::nullopt;
    // A sign is part of a whole decimal number; "+5" is five, "-5" is no number.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

std::optional<std::int64_t> TradeIdGenerator::read_number(const core::Json& value) noexcept {
    if (value.is_string()) return read_number(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number == 0 || number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number > 0 ? std::optional<std::int64_t>(number) : std::nullopt;
    }
    // Floats ("10001.0"), booleans, null and containers are no whole numbers.
    return std::nullopt;
}

std::optional<std::int64_t> TradeIdGenerator::UsedNumbers::run_last(std::int64_t number) const {
    auto after = runs_.upper_bound(number);
    if (after == runs_.begin()) return std::nullopt;
    --after;
    if (number > after->second) return std::nullopt;
    return after->second;
}

void TradeIdGenerator::UsedNumbers::insert(std::int64_t number) {
    const auto next = runs_.upper_bound(number);  // the first run starting above the number
    if (next != runs_.begin()) {
        const auto previous = std::prev(next);
        if (number <= previous->second) return;
        if (previous->second == number - 1) {  // number - 1 >= previous->first: no overflow
            previous->second = number;
            if (next != runs_.end() && next->first == number + 1) {
                previous->second = next->second;
                runs_.erase(next);
            }
            return;
        }
    }
    if (next != runs_.end() && next->first == number + 1) {  // number < next->first: no overflow
        auto run = runs_.extract(next);
        run.key() = number;
        runs_.insert(std::move(run));
        return;
    }
    runs_.emplace_hint(next, number, number);
}

std::string TradeIdGenerator::next() {
    while (const std::optional<std::int64_t> last = used_.run_last(next_id_)) next_id_ = *last + 1;
    const std::int64_t issued = next_id_;
    used_.insert(issued);
    ++next_id_;
    return std::to_string(issued);
}

std::string TradeIdGenerator::reserve_number(std::optional<std::int64_t> number) {
    if (!number) return next();
    used_.insert(*number);
    if (*number < std::numeric_limits<std::int64_t>::max()) next_id_ = std::max(next_id_, *number + 1);
    return std::to_string(*number);
}

std::string TradeIdGenerator::reserve(const core::Json& value) { return reserve_number(read_number(value)); }

std::string TradeIdGenerator::reserve(std::string_view value) { return reserve_number(read_number(value)); }

void TradeIdGenerator::restore(const core::Json& next_id, const std::vector<core::Json>& existing_ids) {
    used_.clear();
    next_id_ = std::max(read_number(next_id).value_or(DEFAULT_START), DEFAULT_START);
    for (const core::Json& id : existing_ids) (void)reserve(id);
}

void TradeIdGenerator::restore_numbers(const core::Json& next_id, const std::vector<std::string_view>& existing_ids) {
    used_.clear();
    next_id_ = std::max(read_number(next_id).value_or(DEFAULT_START), DEFAULT_START);
    for (const std::string_view id : existing_ids) {
        const std::optional<std::int64_t> number = read_number(id);
        if (!number) {
            (void)next();
            continue;
        }
        // As reserve_number, with the place of a number above all the others given.
        used_.insert(*number);
        if (*number < std::numeric_limits<std::int64_t>::max()) next_id_ = std::max(next_id_, *number + 1);
    }
}

core::Json TradeIdGenerator::to_state() const {
    core::Json state = core::Json::object();
    state["next_visible_trade_id"] = next_id_;
    return state;
}

}  // namespace tav::trading
