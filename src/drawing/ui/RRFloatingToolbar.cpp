// drawing/ui/RRFloatingToolbar.cpp
#include "drawing/ui/RRFloatingToolbar.hpp"

#include <cmath>
#include <exception>

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "core/Log.hpp"
#include "drawing/RRPropertyFramework.hpp"
#include "drawing/ui/ColorButton.hpp"

namespace tav::drawing {
namespace {

const QString RR_TOOLBAR_STYLE = QStringLiteral(
    "QFrame#rrFloatingToolbar { background: #202631; border: 1px solid #4B5563; border-radius: 5px; }"
    "QToolButton { padding: 4px; color: #E5E7EB; }");

}  // namespace

QString compact_width_text(double width) {
    QString text = QString::number(width, 'f', 6);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

RRFloatingToolbar::RRFloatingToolbar(ToolbarApplyValues apply_values, ToolbarAction action, QWidget* parent)
    : FloatingToolbar(std::move(apply_values), std::move(action), QStringLiteral("rrFloatingToolbar"),
                      RR_TOOLBAR_STYLE, parent) {
    QHBoxLayout* layout = row();

    target = new ColorButton(QStringLiteral("#26A69A"), this);
    target->setFixedWidth(82);
    stop = new ColorButton(QStringLiteral("#EF5350"), this);
    stop->setFixedWidth(82);
    width_combo = new QComboBox(this);
    width_combo->addItems({"1", "1.5", "2", "3", "4"});
    style_combo = new QComboBox(this);
    style_combo->addItems({"solid", "dash", "dot"});
    opacity = new QSpinBox(this);
    opacity->setRange(0, 100);
    opacity->setSuffix(QStringLiteral("%"));
    layout->addWidget(target);
    layout->addWidget(stop);
    layout->addWidget(width_combo);
    layout->addWidget(style_combo);
    layout->addWidget(opacity);
    add_actions();

    // Connected after the buttons' own click handling, so the dialog has run.
    connect(target, &QPushButton::clicked, this,
            [this] { send("appearance.reward_color", target->color().toStdString()); });
    connect(stop, &QPushButton::clicked, this,
            [this] { send("appearance.risk_color", stop->color().toStdString()); });
    connect(width_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { send("appearance.line_width", text.toDouble()); });
    connect(style_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { send("appearance.line_style", text.toStdString()); });
    connect(opacity, &QSpinBox::valueChanged, this,
            [this](int value) { send("appearance.overall_opacity", value / 100.0); });
    hide();
}

void RRFloatingToolbar::bind(const DrawingObjectPtr& item) {
    if (!item) {
        return;
    }
    const PropertyValues values = rr_property_framework().values(*item);
    const QSignalBlocker block_width(width_combo);
    const QSignalBlocker block_style(style_combo);
    const QSignalBlocker block_opacity(opacity);
    if (const PropertyValue* v = values.find("appearance.reward_color"); v && v->is_text()) {
        target->set_color(QString::fromStdString(v->as_text()));
    }
    if (const PropertyValue* v = values.find("appearance.risk_color"); v && v->is_text()) {
        stop->set_color(QString::fromStdString(v->as_text()));
    }
    if (const PropertyValue* v = values.find("appearance.line_width"); v && v->is_number()) {
        const int index = width_combo->findText(compact_width_text(v->number()));
        if (index >= 0) {
            width_combo->setCurrentIndex(index);
        }
    }
    if (const PropertyValue* v = values.find("appearance.line_style"); v && v->is_text()) {
        const int index = style_combo->findText(QString::fromStdString(v->as_text()));
        if (index >= 0) {
            style_combo->setCurrentIndex(index);
        }
    }
    if (const PropertyValue* v = values.find("appearance.overall_opacity"); v && v->is_number()) {
        opacity->setValue(static_cast<int>(std::nearbyint(v->number() * 100.0)));
    }
}

}  // namespace tav::drawing
