// providers/ui/DataCoverageWidget.cpp
#include "providers/ui/DataCoverageWidget.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QDate>
#include <QPainter>
#include <QSizePolicy>

#include "ui/guarded.hpp"

namespace tav::providers::ui {
namespace {

const QColor BACKGROUND(0x0D, 0x15, 0x22);
const QColor TITLE(0xF2, 0xF6, 0xFF);
const QColor MUTED(0x9A, 0xA8, 0xBA);
const QColor AVAILABLE(0x2E, 0x9C, 0x5A);
const QColor MISSING(0xB7, 0x42, 0x4C);
const QColor OUTLINE(0x23, 0x31, 0x49);

constexpr int YEAR_COLUMN = 42;
constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

DataCoverageWidget::DataCoverageWidget(QWidget* parent)
    : QWidget(parent), grid_(DataCoverageGrid::of({}, QDate::currentDate().year())) {
    setMinimumHeight(170);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DataCoverageWidget::set_datasets(std::vector<storage::MarketDatasetInfo> datasets,
                                      std::optional<storage::MarketDatasetInfo> selected_dataset) {
    datasets_ = std::move(datasets);
    selected_dataset_ = std::move(selected_dataset);
    grid_ = DataCoverageGrid::of(datasets_, QDate::currentDate().year());
    update();
}

void DataCoverageWidget::paintEvent(QPaintEvent* /*event*/) {
    tav::ui::run_guarded("DataCoverageWidget.paint", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(rect(), BACKGROUND);

        const QRectF inner = QRectF(rect()).adjusted(16, 14, -16, -16);
        painter.setPen(TITLE);
        painter.drawText(inner.topLeft(), QStringLiteral("Data Coverage"));

        const qreal legend = inner.top() + 26;
        painter.fillRect(QRectF(inner.left(), legend - 8, 9, 9), AVAILABLE);
        painter.fillRect(QRectF(inner.left() + 118, legend - 8, 9, 9), MISSING);
        painter.setPen(MUTED);
        painter.drawText(QPointF(inner.left() + 14, legend), QStringLiteral("Data Available"));
        painter.drawText(QPointF(inner.left() + 132, legend), QStringLiteral("Data Missing"));

        const QRectF area = inner.adjusted(0, 52, 0, -20);
        if (area.width() < 200 || area.height() < 150) {
            return;
        }
        if (datasets_.empty()) {
            painter.drawText(area, Qt::AlignCenter, QStringLiteral("No downloaded coverage to display."));
            return;
        }

        const auto rows = static_cast<int>(grid_.rows.size());
        const qreal cell_width = std::max(7.0, (area.width() - YEAR_COLUMN) / 12.0);
        const qreal cell_height = std::max(7.0, (area.height() - 20) / std::max(rows, 1));
        for (int r = 0; r < rows; ++r) {
            const auto& row = grid_.rows[static_cast<std::size_t>(r)];
            const qreal y = area.top() + r * cell_height;
            painter.setPen(MUTED);
            painter.drawText(QPointF(area.left(), std::floor(y + 0.68 * cell_height)), QString::number(row.year));
            painter.setPen(OUTLINE);
            for (int month = 0; month < 12; ++month) {
                const QRectF cell(area.left() + YEAR_COLUMN + month * cell_width, y, cell_width - 2, cell_height - 2);
                painter.setBrush(row.covered[static_cast<std::size_t>(month)] ? AVAILABLE : MISSING);
                painter.drawRect(cell);
            }
        }
        painter.setPen(MUTED);
        const qreal captions = area.top() + rows * cell_height + 15;
        for (int month = 0; month < 12; ++month) {
            painter.drawText(QPointF(area.left() + YEAR_COLUMN + month * cell_width + 2, captions),
                             QString::fromLatin1(MONTHS[static_cast<std::size_t>(month)]));
        }
    });
}

}  // namespace tav::providers::ui
