// journal/ui/QtChartImageSource.hpp
//
// The chart widget as a screenshot source: grabs the widget into an image and
// encodes it as PNG. The chart's own timeframe and symbol are read from the
// Qt properties "current_timeframe", "timeframe", "symbol" and
// "price_symbol" when the widget has them.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "journal/ScreenshotManager.hpp"

namespace tav::journal::ui {

class QtChartImage : public ChartImage {
public:
    explicit QtChartImage(QImage image) : image_(std::move(image)) {}
    [[nodiscard]] bool is_null() const override { return image_.isNull(); }
    [[nodiscard]] std::optional<std::string> encode_png() const override;
    [[nodiscard]] const QImage& image() const noexcept { return image_; }

private:
    QImage image_;
};

class QtChartImageSource : public ChartImageSource {
public:
    explicit QtChartImageSource(QWidget* chart = nullptr) : chart_(chart) {}
    void set_chart(QWidget* chart) { chart_ = chart; }
    [[nodiscard]] QWidget* chart() const { return chart_.data(); }

    [[nodiscard]] bool can_grab() const override { return !chart_.isNull(); }
    [[nodiscard]] std::unique_ptr<ChartImage> grab() override;
    [[nodiscard]] std::string timeframe() const override;
    [[nodiscard]] std::string symbol() const override;

private:
    [[nodiscard]] std::string first_property(const char* first, const char* second) const;

    QPointer<QWidget> chart_;
};

}  // namespace tav::journal::ui
