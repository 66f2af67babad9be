// ovt_engine/indicators/IndicatorPaneLayout.cpp
#include "ovt_engine/indicators/IndicatorPaneLayout.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <tuple>

namespace tav::ovt_engine {
namespace {

int clamp_height(long long height) {
    return static_cast<int>(std::clamp<long long>(height, IndicatorPaneLayout::MIN_HEIGHT,
                                                  IndicatorPaneLayout::MAX_HEIGHT));
}

//! A stored height as a whole number: numbers truncated toward zero, text only when it
//! spells a whole number (blanks around it allowed); nothing for anything else.
std::optional<long long> stored_height(const core::Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto unsigned_value = value.get<std::uint64_t>();
            return static_cast<long long>(
                std::min<std::uint64_t>(unsigned_value, std::numeric_limits<long long>::max()));
        }
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        const double truncated = std::trunc(number);
        constexpr double LIMIT = 1e15;
        return static_cast<long long>(std::clamp(truncated, -LIMIT, LIMIT));
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::size_t first = 0;
        std::size_t last = text.size();
        while (first < last && std::isspace(static_cast<unsigned char>(text[first])) != 0) {
            ++first;
        }
        while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])) != 0) {
            --last;
        }
        std::size_t digits = first;
        if (digits < last && (text[digits] == '+' || text[digits] == '-')) {
            ++digits;
        }
        if (digits == last) {
            return std::nullopt;
        }
        long long number = 0;
        for (std::size_t i = digits; i < last; ++i) {
            const char c = text[i];
            if (c == '_' && i > digits && i + 1 < last && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
                std::isdigit(static_cast<unsigned char>(text[i - 1])) != 0) {
                continue;  // digit grouping with underscores, as whole-number text allows
            }
            if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
                return std::nullopt;
            }
            number = std::min<long long>(number * 10 + (c - '0'), 1'000'000'000'000LL);
        }
        return text[first] == '-' ? -number : number;
    }
    return std::nullopt;
}

}  // namespace

int IndicatorPaneLayout::height_of(const std::string& id) const noexcept {
    const auto it = heights_.find(id);
    return it == heights_.end() ? DEFAULT_HEIGHT : it->second;
}

int IndicatorPaneLayout::reserved_height() const noexcept {
    if (ids_.empty()) {
        return 0;
    }
    int total = 0;
    for (const std::string& id : ids_) {
        total += height_of(id);
    }
    return total + HANDLE_HEIGHT * static_cast<int>(ids_.size());
}

int IndicatorPaneLayout::price_height() const noexcept { return std::max(1, available_height_ - reserved_height()); }

std::vector<int> IndicatorPaneLayout::heights() const {
    std::vector<int> out;
    out.reserve(ids_.size());
    for (const std::string& id : ids_) {
        out.push_back(height_of(id));
    }
    return out;
}

bool IndicatorPaneLayout::sync(const std::vector<std::string>& indicator_ids, int available_height) {
    std::vector<std::string> ids;
    ids.reserve(indicator_ids.size());
    for (const std::string& id : indicator_ids) {
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    const auto before = std::make_tuple(ids_, heights(), available_height_);

    available_height_ = std::max(1, available_height);
    ids_ = std::move(ids);
    for (const std::string& id : ids_) {
        if (const auto pending = pending_heights_.find(id); pending != pending_heights_.end()) {
            heights_[id] = pending->second;
            pending_heights_.erase(pending);
        }
        heights_.try_emplace(id, DEFAULT_HEIGHT);
    }
    _clamp_all();

    if (before != std::make_tuple(ids_, heights(), available_height_)) {
        ++revision;
        return true;
    }
    return false;
}

int IndicatorPaneLayout::_minimum_price_height() const noexcept {
    const int available = available_height_;
    const int panes = static_cast<int>(ids_.size());
    const int desired = std::max(PRICE_MIN_HEIGHT, static_cast<int>(std::floor(available * PRICE_MIN_RATIO)));
    const int compatible = std::max(1, available - panes * (MIN_HEIGHT + HANDLE_HEIGHT));
    return std::min({available, desired, compatible});
}

void IndicatorPaneLayout::_clamp_all() {
    for (const std::string& id : ids_) {
        heights_[id] = clamp_height(heights_[id]);
    }
    if (ids_.empty()) {
        return;
    }
    const int panes = static_cast<int>(ids_.size());
    const int capacity = std::max(0, available_height_ - _minimum_price_height() - HANDLE_HEIGHT * panes);
    int total = 0;
    for (const std::string& id : ids_) {
        total += heights_[id];
    }
    int overflow = std::max(0, total - capacity);
    for (auto it = ids_.rbegin(); it != ids_.rend() && overflow > 0; ++it) {
        int& height = heights_[*it];
        const int taken = std::min(overflow, std::max(0, height - MIN_HEIGHT));
        height -= taken;
        overflow -= taken;
    }
    if (overflow > 0) {
        const int each = std::max(1, capacity / panes);
        for (const std::string& id : ids_) {
            heights_[id] = each;
        }
    }
}

std::vector<IndicatorPaneRect> IndicatorPaneLayout::pane_rects(double left, double top, double width) const {
    std::vector<IndicatorPaneRect> out;
    out.reserve(ids_.size());
    double y = top + price_height();
    for (const std::string& id : ids_) {
        y += HANDLE_HEIGHT;
        const int height = height_of(id);
        out.push_back({id, left, y, width, static_cast<double>(height)});
        y += height;
    }
    return out;
}

std::vector<double> IndicatorPaneLayout::handle_positions(double top) const {
    std::vector<double> out;
    out.reserve(ids_.size());
    double y = top + price_height();
    for (const std::string& id : ids_) {
        out.push_back(y + HANDLE_HEIGHT / 2.0);
        y += HANDLE_HEIGHT + height_of(id);
    }
    return out;
}

std::optional<int> IndicatorPaneLayout::handle_at(double y, double tolerance) const noexcept {
    const double radius = std::max(tolerance, 3.0);
    // The same walk as handle_positions, without building the list: asked on every pointer move.
    double top = price_height();
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (std::abs(top + HANDLE_HEIGHT / 2.0 - y) <= radius) {
            return static_cast<int>(i);
        }
        top += HANDLE_HEIGHT + height_of(ids_[i]);
    }
    return std::nullopt;
}

bool IndicatorPaneLayout::begin_drag(int divider, double y) {
    if (divider < 0 || divider >= static_cast<int>(ids_.size()) || !std::isfinite(y)) {
        return false;
    }
    active_handle_ = divider;
    drag_origin_y_ = y;
    drag_snapshot_ = heights();
    return true;
}

bool IndicatorPaneLayout::update_drag(double y) {
    if (!active_handle_ || drag_snapshot_.size() != ids_.size() || !std::isfinite(y)) {
        return false;
    }
    const int index = *active_handle_;
    // nearbyint rounds halves to even in the default rounding mode.
    constexpr double LIMIT = 1e9;
    int delta = static_cast<int>(std::clamp(std::nearbyint(y - drag_origin_y_), -LIMIT, LIMIT));
    std::vector<int> next = drag_snapshot_;
    if (index == 0) {
        int snapshot_sum = 0;
        for (const int height : drag_snapshot_) {
            snapshot_sum += height;
        }
        const int panes = static_cast<int>(ids_.size());
        const int price = available_height_ - snapshot_sum - HANDLE_HEIGHT * panes;
        delta = std::max(delta, _minimum_price_height() - price);
        delta = std::max(delta, drag_snapshot_[0] - MAX_HEIGHT);
        delta = std::min(delta, drag_snapshot_[0] - MIN_HEIGHT);
        next[0] = drag_snapshot_[0] - delta;
    } else {
        const auto upper_index = static_cast<std::size_t>(index - 1);
        const auto lower_index = static_cast<std::size_t>(index);
        const int upper = drag_snapshot_[upper_index];
        const int lower = drag_snapshot_[lower_index];
        delta = std::max(delta, MIN_HEIGHT - upper);
        delta = std::min(delta, lower - MIN_HEIGHT);
        delta = std::min(delta, MAX_HEIGHT - upper);
        delta = std::max(delta, lower - MAX_HEIGHT);
        next[upper_index] = upper + delta;
        next[lower_index] = lower - delta;
    }
    if (next == heights()) {
        return false;
    }
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        heights_[ids_[i]] = next[i];
    }
    ++revision;
    return true;
}

void IndicatorPaneLayout::end_drag() noexcept {
    active_handle_.reset();
    drag_snapshot_.clear();
}

core::Json IndicatorPaneLayout::state() const {
    core::Json heights = core::Json::object();
    for (const std::string& id : ids_) {
        heights[id] = height_of(id);
    }
    core::Json out = core::Json::object();
    out["version"] = STATE_VERSION;
    out["heights"] = std::move(heights);
    return out;
}

bool IndicatorPaneLayout::restore(const core::Json& state) {
    if (!state.is_object()) {
        return false;
    }
    const auto found = state.find("heights");
    if (found == state.end() || !found->is_object()) {
        return false;
    }
    std::map<std::string, int, std::less<>> taken;
    for (const auto& [key, value] : found->items()) {
        if (const std::optional<long long> height = stored_height(value)) {
            taken[key] = clamp_height(*height);
        }
    }
    if (taken.empty()) {
        return false;
    }
    for (auto& [id, height] : taken) {
        pending_heights_[id] = height;
    }
    for (const std::string& id : ids_) {
        if (const auto pending = pending_heights_.find(id); pending != pending_heights_.end()) {
            heights_[id] = pending->second;
            pending_heights_.erase(pending);
        }
    }
    _clamp_all();
    ++revision;
    return true;
}

std::optional<int> IndicatorPaneLayout::pending_height(std::string_view id) const {
    const auto it = pending_heights_.find(id);
    if (it == pending_heights_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace tav::ovt_engine
