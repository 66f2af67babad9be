// drawing/ui/drawing_ui_controls.cpp
#include "drawing/ui/drawing_ui_controls.hpp"

#include "core/ColorText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSignalBlocker>
#include <QSlider>

#include "ui/guarded.hpp"

namespace tav::drawing {

const QString PROFESSIONAL_DRAWING_STYLE = QStringLiteral(
    "QFrame#drawingPropertiesBar { background: #101722; border: 1px solid #344054; border-radius: 7px; }\n"
    "QDialog#drawingPropertiesDialog { background: #0B111B; color: #E7ECF4; }\n"
    "QDialog#drawingPropertiesDialog QLabel { color: #C9D2E1; font: 10pt \"Segoe UI\"; }\n"
    "QDialog#drawingPropertiesDialog QLabel#dialogTitle { color: #F3F6FA; font: 600 12pt \"Segoe UI\"; }\n"
    "QDialog#drawingPropertiesDialog QLabel#sectionTitle { color: #F3F6FA; font: 600 10pt \"Segoe UI\"; }\n"
    "QToolButton, QComboBox, QSpinBox, QDoubleSpinBox, QLineEdit, QPushButton { background: #111A27; "
    "color: #E7ECF4; border: 1px solid #2D3A4D; border-radius: 4px; min-height: 28px; padding: 0px 7px; "
    "font: 9pt \"Segoe UI\"; }\n"
    "QToolButton:hover, QComboBox:hover, QPushButton:hover { background: #182438; border-color: #4D6380; }\n"
    "QToolButton:pressed, QPushButton:pressed, QToolButton:checked { background: #123B79; "
    "border-color: #2F7DF6; }\n"
    "QToolButton:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QLineEdit:focus, "
    "QPushButton:focus { border: 1px solid #2F7DF6; }\n"
    "QToolButton#drawingAction { padding: 0px; min-width: 30px; max-width: 30px; }\n"
    "QComboBox { padding-right: 20px; }\n"
    "QComboBox QAbstractItemView { background: #111A27; color: #E7ECF4; border: 1px solid #344054; "
    "selection-background-color: #154A9A; outline: 0; }\n"
    "QSlider::groove:horizontal { height: 3px; background: #314056; border-radius: 1px; }\n"
    "QSlider::sub-page:horizontal { background: #2F7DF6; border-radius: 1px; }\n"
    "QSlider::handle:horizontal { width: 12px; margin: -5px 0px; border-radius: 6px; background: #2F7DF6; }\n"
    "QListWidget#drawingPropertyNavigation { background: #0E1622; border: 1px solid #263449; "
    "border-radius: 6px; color: #AAB6C7; padding: 5px; outline: 0; font: 9pt \"Segoe UI\"; }\n"
    "QListWidget#drawingPropertyNavigation::item { min-height: 38px; padding: 0px 10px; border-radius: 4px; }\n"
    "QListWidget#drawingPropertyNavigation::item:hover { background: #152238; color: #EDF2F8; }\n"
    "QListWidget#drawingPropertyNavigation::item:selected { background: #123B79; color: white; }\n"
    "QStackedWidget#drawingPropertyPages { background: #0B111B; }\n"
    "QScrollArea { border: 0px; background: #0B111B; }\n"
    "QScrollArea > QWidget > QWidget { background: #0B111B; }\n"
    "QDialogButtonBox QPushButton { min-width: 74px; }\n");

bool is_strict_hex_color(const QString& text) {
    return text.size() == 7 && core::is_strict_hex_color(text.toStdString());
}

QString style_sheet_color(const QString& text, const QString& fallback) {
    if (is_strict_hex_color(text)) {
        return text;
    }
    return is_strict_hex_color(fallback) ? fallback : QStringLiteral("#000000");
}

QString normalized_color_text(const QString& text) {
    const QColor colour = QColor::fromString(text.trimmed());
    if (!colour.isValid()) {
        return QStringLiteral("#000000");
    }
    return colour.name(QColor::HexRgb).toUpper();
}

std::vector<double> width_presets_within(std::optional<double> minimum, std::optional<double> maximum) {
    std::vector<double> kept;
    for (const double preset : WIDTH_PRESETS) {
        if ((minimum && preset < *minimum) || (maximum && preset > *maximum)) {
            continue;
        }
        kept.push_back(preset);
    }
    return kept.empty() ? WIDTH_PRESETS : kept;
}

QStringList line_styles_within(const QStringList& choices) {
    if (choices.isEmpty()) {
        return ALL_LINE_STYLES;
    }
    QStringList kept;
    for (const QString& choice : choices) {
        if (!kept.contains(choice)) {
            kept.push_back(choice);
        }
    }
    return kept;
}

QPixmap _pixmap(int width, int height) {
    QPixmap pixmap(std::max(1, width), std::max(1, height));
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon line_style_icon(const QString& style, const QString& colour) {
    QPixmap pixmap = _pixmap(34, 18);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen{QColor::fromString(style_sheet_color(colour, DEFAULT_ICON_COLOR))};
    pen.setWidthF(2.0);
    pen.setCosmetic(true);
    if (style == "dash") {
        pen.setStyle(Qt::DashLine);
    } else if (style == "dot") {
        pen.setStyle(Qt::DotLine);
    } else if (style == "dash_dot" || style == "dashdot") {
        pen.setStyle(Qt::DashDotLine);
    } else {
        pen.setStyle(Qt::SolidLine);
    }
    painter.setPen(pen);
    painter.drawLine(QPointF(3, 9), QPointF(31, 9));
    painter.end();
    return QIcon(pixmap);
}

QIcon action_icon(const QString& name, const QString& colour) {
    QPixmap pixmap = _pixmap(18, 18);
    const QColor ink = QColor::fromString(style_sheet_color(colour, DEFAULT_ICON_COLOR));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(ink);
    pen.setWidthF(1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (name == "lock") {
        painter.drawRoundedRect(QRectF(4.5, 8, 9, 7), 1.5, 1.5);
        QPainterPath shackle;
        shackle.arcMoveTo(QRectF(6, 2.5, 6, 8), 0);
        shackle.arcTo(QRectF(6, 2.5, 6, 8), 0, 180);
        painter.drawPath(shackle);
    } else if (name == "duplicate") {
        painter.drawRect(QRectF(3, 5, 9, 9));
        painter.drawRect(QRectF(6, 2, 9, 9));
    } else if (name == "delete") {
        painter.drawLine(QPointF(5, 5), QPointF(13, 5));
        painter.drawLine(QPointF(7, 3), QPointF(11, 3));
        painter.drawRect(QRectF(6, 6, 6, 9));
    } else if (name == "drag") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        for (const double x : {6.0, 12.0}) {
            for (const double y : {5.0, 9.0, 13.0}) {
                painter.drawEllipse(QPointF(x, y), 1.0, 1.0);
            }
        }
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        for (const double x : {5.0, 9.0, 13.0}) {
            painter.drawEllipse(QPointF(x, 8.0), 1.25, 1.25);
        }
    }
    painter.end();
    return QIcon(pixmap);
}

QToolButton* action_button(const QString& name, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("drawingAction"));
    button->setIcon(action_icon(name));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(30, 28);
    return button;
}

// --- PropertyColorButton -------------------------------------------------------------

PropertyColorButton::PropertyColorButton(const QString& colour, QWidget* parent)
    : QToolButton(parent), color_(normalized_color_text(colour)) {
    setFixedSize(34, 28);
    setToolTip(QStringLiteral("Choose color"));
    setAccessibleName(QStringLiteral("Drawing color"));
    restyle();
    connect(this, &QToolButton::clicked, this, ui::guarded("drawing color picker", [this] { open_picker(); }));
}

void PropertyColorButton::set_color(const QString& colour) {
    const QString normalized = normalized_color_text(colour);
    if (normalized == color_) {
        return;
    }
    color_ = normalized;
    restyle();
    emit colorChanged(color_);
}

QString PropertyColorButton::border_color_for(const QString& colour) {
    const QColor parsed = QColor::fromString(style_sheet_color(colour, QStringLiteral("#000000")));
    return parsed.lightness() < 70 ? QStringLiteral("#FFFFFF") : QStringLiteral("#596579");
}

void PropertyColorButton::restyle() {
    const QString fill = style_sheet_color(color_, QStringLiteral("#000000"));
    setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 4px; "
                                 "padding: 0px; }\n"
                                 "QToolButton:hover { border: 2px solid #2F7DF6; }")
                      .arg(fill, border_color_for(fill)));
}

void PropertyColorButton::open_picker() {
    const QString start = color_;
    QColorDialog dialog(QColor::fromString(start), this);
    dialog.setWindowTitle(QStringLiteral("Drawing color"));
    dialog.setOption(QColorDialog::ShowAlphaChannel, false);
    connect(&dialog, &QColorDialog::currentColorChanged, this,
            ui::guarded("drawing color picker", [this](const QColor& colour) {
                if (colour.isValid()) {
                    set_color(colour.name(QColor::HexRgb));
                }
            }));
    if (dialog.exec() == QDialog::Accepted) {
        const QColor chosen = dialog.selectedColor();
        if (chosen.isValid()) {
            set_color(chosen.name(QColor::HexRgb));
        }
    } else {
        set_color(start);
    }
}

// --- WidthPresetComboBox -------------------------------------------------------------

WidthPresetComboBox::WidthPresetComboBox(double value, QWidget* parent, std::vector<double> presets)
    : QComboBox(parent), presets_(presets.empty() ? WIDTH_PRESETS : std::move(presets)) {
    setFixedWidth(58);
    setAccessibleName(QStringLiteral("Line width"));
    {
        const QSignalBlocker blocker(this);
        for (const double preset : presets_) {
            addItem(QString::number(static_cast<long long>(std::llround(preset))), preset);
        }
    }
    set_value(value);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || index >= count()) {
            return;
        }
        value_ = itemData(index).toDouble();
        emit valueChanged(value_);
    });
}

void WidthPresetComboBox::set_value(double value) {
    value_ = value;
    int best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count(); ++i) {
        const double distance = std::abs(itemData(i).toDouble() - value);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    const QSignalBlocker blocker(this);
    setCurrentIndex(best);
}

// --- LineStyleComboBox ---------------------------------------------------------------

LineStyleComboBox::LineStyleComboBox(const QStringList& styles, const QString& value, QWidget* parent)
    : QComboBox(parent) {
    setFixedWidth(58);
    setIconSize(QSize(34, 18));
    setAccessibleName(QStringLiteral("Line style"));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit styleChanged(current_style()); });
    for (const QString& style : styles) {
        addItem(line_style_icon(style), QString(), style);
    }
    set_current_style(value);
}

QString LineStyleComboBox::current_style() const {
    const int index = currentIndex();
    return index < 0 ? QString() : itemData(index).toString();
}

void LineStyleComboBox::set_current_style(const QString& style) {
    const int index = findData(style);
    if (index >= 0) {
        setCurrentIndex(index);
    }
}

QStringList LineStyleComboBox::styles() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) {
        out.push_back(itemData(i).toString());
    }
    return out;
}

// --- OpacityControl ------------------------------------------------------------------

OpacityControl::OpacityControl(double value, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 100);
    slider_->setFixedWidth(82);
    label_ = new QLabel(this);
    label_->setFixedWidth(36);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(slider_);
    row->addWidget(label_);
    setAccessibleName(QStringLiteral("Opacity"));
    label_->setText(QStringLiteral("%1%").arg(slider_->value()));
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        label_->setText(QStringLiteral("%1%").arg(position));
        emit valueChanged(position / 100.0);
    });
    set_value(value);
}

double OpacityControl::value() const { return slider_->value() / 100.0; }

void OpacityControl::set_value(double value) {
    const double limited = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    slider_->setValue(static_cast<int>(std::nearbyint(limited * 100.0)));
}

}  // namespace tav::drawing
