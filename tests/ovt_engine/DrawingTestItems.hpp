// A plain drawing object for the chart's drawing tests: every field the
// engine reads is set directly.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ovt_engine/scene/DrawingItems.hpp"

namespace tav::ovt_engine::testing {

class TestDrawing : public ChartDrawingItem {
public:
    TestDrawing(std::string type, std::string id) : type_(std::move(type)), id_(std::move(id)) {}

    [[nodiscard]] std::string_view type_id() const override { return type_; }
    [[nodiscard]] std::string_view object_id() const override { return id_; }
    [[nodiscard]] bool visible() const override { return is_visible; }
    [[nodiscard]] bool is_interactive_preview() const override { return preview; }
    [[nodiscard]] bool selected() const override { return is_selected; }
    [[nodiscard]] bool locked() const override { return is_locked; }
    [[nodiscard]] bool hovered() const override { return is_hovered; }
    [[nodiscard]] std::optional<double> appearance_number(std::string_view key) const override {
        const auto found = numbers.find(std::string(key));
        return found == numbers.end() ? std::nullopt : std::optional<double>(found->second);
    }
    [[nodiscard]] std::optional<std::string> appearance_text(std::string_view key) const override {
        const auto found = texts.find(std::string(key));
        return found == texts.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    [[nodiscard]] std::optional<bool> appearance_flag(std::string_view key) const override {
        const auto found = flags.find(std::string(key));
        return found == flags.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    [[nodiscard]] std::optional<std::string> line_color() const override { return appearance_text("line_color"); }
    [[nodiscard]] std::optional<double> price() const override { return price_value; }
    [[nodiscard]] std::optional<double> time() const override { return time_value; }
    [[nodiscard]] std::optional<DrawingLinePoints> line_points() const override { return line; }
    [[nodiscard]] std::optional<DrawingExtensionPoints> extension_points() const override { return extension; }
    [[nodiscard]] std::optional<DrawingRectangleGeometry> rectangle() const override { return rect; }
    [[nodiscard]] std::optional<DrawingRiskRewardGeometry> risk_reward() const override { return rr; }
    [[nodiscard]] std::optional<DrawingRiskRewardLabels> risk_reward_labels() const override { return rr_labels; }
    [[nodiscard]] std::optional<DrawingRiskRewardTexts> risk_reward_texts() const override { return rr_texts; }
    [[nodiscard]] std::span<const DrawingPathPoint> path_anchors() const override { return anchors; }
    [[nodiscard]] std::span<const DrawingDerivedLevel> derived_levels() const override { return levels; }
    [[nodiscard]] std::optional<DrawingBounds> bounds() const override {
        if (bounds_fail) {
            throw std::invalid_argument("broken geometry");
        }
        return bounds_value;
    }
    [[nodiscard]] const std::vector<DrawingHitRegion>* hit_regions() const override {
        return regions ? &*regions : nullptr;
    }

    bool is_visible = true;
    bool preview = false;
    bool is_selected = false;
    bool is_locked = false;
    bool is_hovered = false;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, bool> flags;
    bool bounds_fail = false;
    std::optional<double> price_value;
    std::optional<double> time_value;
    std::optional<DrawingLinePoints> line;
    std::optional<DrawingExtensionPoints> extension;
    std::optional<DrawingRectangleGeometry> rect;
    std::optional<DrawingRiskRewardGeometry> rr;
    std::optional<DrawingRiskRewardLabels> rr_labels;
    std::optional<DrawingRiskRewardTexts> rr_texts;
    std::vector<DrawingPathPoint> anchors;
    std::vector<DrawingDerivedLevel> levels;
    std::optional<DrawingBounds> bounds_value;
    std::optional<std::vector<DrawingHitRegion>> regions;

private:
    std::string type_;
    std::string id_;
};

inline std::shared_ptr<TestDrawing> trend_line(std::string id, double x1, double y1, double x2, double y2) {
    auto item = std::make_shared<TestDrawing>("annotation.trend_line", std::move(id));
    item->line = DrawingLinePoints{x1, y1, x2, y2};
    item->bounds_value = DrawingBounds{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
    return item;
}

inline std::shared_ptr<TestDrawing> horizontal_line(std::string id, double price) {
    auto item = std::make_shared<TestDrawing>("annotation.horizontal_line", std::move(id));
    item->price_value = price;
    item->bounds_value = DrawingBounds{0.0, 0.0, price, price};
    return item;
}

inline std::shared_ptr<TestDrawing> rectangle(std::string id, double x, double y, double width, double height) {
    auto item = std::make_shared<TestDrawing>("annotation.rectangle", std::move(id));
    item->rect = DrawingRectangleGeometry{x, y, width, height};
    item->bounds_value = DrawingBounds{x, x + width, y, y + height};
    return item;
}

//! A retracement with the default ratios, levels y1 + (y2 - y1) * ratio.
inline std::shared_ptr<TestDrawing> fib_retracement(std::string id, double x1, double y1, double x2, double y2) {
    auto item = std::make_shared<TestDrawing>("annotation.fibonacci_retracement", std::move(id));
    item->line = DrawingLinePoints{x1, y1, x2, y2};
    struct Ratio {
        const char* key;
        double ratio;
        const char* label;
    };
    const std::vector<Ratio> ratios{{"0.0", 0.0, "0%"},       {"0.236", 0.236, "23.6%"}, {"0.382", 0.382, "38.2%"},
                                    {"0.5", 0.5, "50%"},      {"0.618", 0.618, "61.8%"}, {"0.786", 0.786, "78.6%"},
                                    {"1.0", 1.0, "100%"}};
    double low = y1;
    double high = y1;
    for (const auto& [key, ratio, label] : ratios) {
        const double price = y1 + (y2 - y1) * ratio;
        item->levels.push_back({key, ratio, price, label, true});
        low = std::min(low, price);
        high = std::max(high, price);
    }
    item->bounds_value = DrawingBounds{std::min(x1, x2), std::max(x1, x2), low, high};
    return item;
}

inline std::shared_ptr<TestDrawing> path(std::string id, std::vector<DrawingPathPoint> anchors) {
    auto item = std::make_shared<TestDrawing>("annotation.path", std::move(id));
    item->anchors = std::move(anchors);
    return item;
}

inline std::shared_ptr<TestDrawing> risk_reward(std::string id, double entry, double stop, double target,
                                                double left_x, double right_x) {
    auto item = std::make_shared<TestDrawing>("annotation.risk_reward", std::move(id));
    item->rr = DrawingRiskRewardGeometry{entry, stop, target, left_x, right_x};
    item->rr_labels = DrawingRiskRewardLabels{};
    item->rr_texts = DrawingRiskRewardTexts{"Entry 100.00000", "Stop 95.00000 | -5.0 pips", "Target 110.00000 | 10.0 pips",
                                            "Risk 5.00 (0.50%)", "Reward 10.00 (1.00%)", "R:R 2.00"};
    item->bounds_value =
        DrawingBounds{left_x, right_x, std::min({entry, stop, target}), std::max({entry, stop, target})};
    return item;
}

}  // namespace tav::ovt_engine::testing
