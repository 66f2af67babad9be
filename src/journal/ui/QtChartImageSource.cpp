// journal/ui/QtChartImageSource.cpp
#include "journal/ui/QtChartImageSource.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QPixmap>
#include <QVariant>

#include "journal/ui/FloatingJournalPanel.hpp"

namespace tav::journal::ui {

std::optional<std::string> QtChartImage::encode_png() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image_.save(&buffer, "PNG")) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::unique_ptr<ChartImage> QtChartImageSource::grab() {
    if (chart_.isNull()) return std::make_unique<QtChartImage>(QImage());
    // The chart itself, then each of its own children in stacking order, but
    // never the journal panel that floats over it: the picture is of the market.
    QPixmap pixmap(chart_->size() * chart_->devicePixelRatioF());
    pixmap.setDevicePixelRatio(chart_->devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    chart_->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    for (QObject* object : chart_->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isHidden() || child->isWindow() ||
            qobject_cast<FloatingJournalPanel*>(child) != nullptr) {
            continue;
        }
        child->render(&pixmap, child->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return std::make_unique<QtChartImage>(pixmap.toImage());
}

std::string QtChartImageSource::first_property(const char* first, const char* second) const {
    if (chart_.isNull()) return {};
    for (const char* name : {first, second}) {
        const QVariant value = chart_->property(name);
        if (value.isValid()) {
            const QString text = value.toString();
            if (!text.isEmpty()) return text.toStdString();
        }
    }
    return {};
}

std::string QtChartImageSource::timeframe() const { return first_property("current_timeframe", "timeframe"); }

std::string QtChartImageSource::symbol() const { return first_property("symbol", "price_symbol"); }

}  // namespace tav::journal::ui
