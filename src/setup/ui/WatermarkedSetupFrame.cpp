// setup/ui/WatermarkedSetupFrame.cpp
#include "setup/ui/WatermarkedSetupFrame.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tav::setup_ui {

WatermarkedSetupFrame::WatermarkedSetupFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("SetupShell"));
}

void WatermarkedSetupFrame::set_logo_path(const QString& path) {
    logo_ = path.isEmpty() ? QPixmap() : QPixmap(path);
    update();
}

QRect WatermarkedSetupFrame::watermark_rect(const QSize& frame_size) const {
    if (logo_.isNull() || logo_.width() <= 0) {
        return {};
    }
    const int width = std::clamp(static_cast<int>(std::lround(frame_size.width() * 0.15)), 110, 150);
    const int height = static_cast<int>(std::lround(static_cast<double>(width) * logo_.height() / logo_.width()));
    const int left = std::max(30, frame_size.width() - 30 - width);
    const int top = std::max(30, frame_size.height() - 82 - height);
    return {left, top, width, height};
}

void WatermarkedSetupFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QRect target = watermark_rect(size());
    if (target.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(OPACITY);
    painter.drawPixmap(target, logo_.scaled(target.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace tav::setup_ui
