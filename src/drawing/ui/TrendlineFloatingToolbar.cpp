// drawing/ui/TrendlineFloatingToolbar.cpp
#include "drawing/ui/TrendlineFloatingToolbar.hpp"

#include <exception>

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/Log.hpp"
#include "drawing/TrendlinePropertyFramework.hpp"
#include "drawing/ui/drawing_ui_controls.hpp"

namespace tav::drawing {
namespace {

const QString TRENDLINE_TOOLBAR_STYLE = QStringLiteral(
    "QFrame { background: #202631; border: 1px solid #4B5563; border-radius: 5px; }"
    "QToolButton { padding: 4px; color: #E5E7EB; }");

QStringList to_qt(const std::vector<std::string>& values) {
    QStringList out;
    for (const std::string& value : values) {
        out << QString::fromStdString(value);
    }
    return out;
}

}  // namespace

const std::vector<ToolbarButtonEntry>& floating_toolbar_actions() {
    // Every symbol is one the fonts shipped with the system draw (DejaVu Sans): a
    // missing glyph would show as an empty box.
    static const std::vector<ToolbarButtonEntry> actions = {
        {QString::fromUtf8("\u26B7"), "lock", QStringLiteral("Lock")},
        {QString::fromUtf8("\u25C9"), "hide", QStringLiteral("Hide")},
        {QString::fromUtf8("\u2750"), "duplicate", QStringLiteral("Duplicate")},
        {QString::fromUtf8("\u232B"), "delete", QStringLiteral("Delete")},
        {QString::fromUtf8("\u22EF"), "properties", QStringLiteral("Properties")},
    };
    return actions;
}

std::vector<QToolButton*> add_floating_toolbar_actions(QWidget* owner, QHBoxLayout* layout,
                                                       const ToolbarAction& action) {
    std::vector<QToolButton*> buttons;
    for (const ToolbarButtonEntry& entry : floating_toolbar_actions()) {
        auto* button = new QToolButton(owner);
        button->setText(entry.symbol);
        button->setToolTip(entry.tooltip);
        const std::string name = entry.name;
        QObject::connect(button, &QToolButton::clicked, owner, [action, name] {
            try {
                if (action) {
                    action(name);
                }
            } catch (const std::exception& error) {
                core::get_logger("ovt.drawing.toolbar")->error("toolbar action {} failed: {}", name, error.what());
            }
        });
        layout->addWidget(button);
        buttons.push_back(button);
    }
    return buttons;
}

FloatingToolbar::FloatingToolbar(ToolbarApplyValues apply_values, ToolbarAction action, const QString& object_name,
                                 const QString& style_sheet, QWidget* parent)
    : QFrame(parent), apply_values_(std::move(apply_values)), action_(std::move(action)) {
    if (!object_name.isEmpty()) {
        setObjectName(object_name);
    }
    setStyleSheet(style_sheet);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(5, 4, 5, 4);
    row_->setSpacing(3);
}

void FloatingToolbar::add_actions() { action_buttons = add_floating_toolbar_actions(this, row_, action_); }

void FloatingToolbar::send(const char* key, PropertyValue value) {
    try {
        if (apply_values_) {
            apply_values_(PropertyValues{{key, std::move(value)}});
        }
    } catch (const std::exception& error) {
        core::get_logger("ovt.drawing.toolbar")->error("toolbar edit of {} failed: {}", key, error.what());
    }
}

TrendlineFloatingToolbar::TrendlineFloatingToolbar(ToolbarApplyValues apply_values, ToolbarAction action,
                                                   QWidget* parent)
    : FloatingToolbar(std::move(apply_values), std::move(action), QString(), TRENDLINE_TOOLBAR_STYLE, parent) {
    QHBoxLayout* layout = row();

    const PropertyFramework& framework = trendline_property_framework();
    const PropertyDescriptor* width = framework.descriptor("appearance.line_width");
    const PropertyDescriptor* style = framework.descriptor("appearance.line_style");

    color = new PropertyColorButton(QStringLiteral("#4FC3F7"), this);
    width_combo = new WidthPresetComboBox(1.0, this,
                                          width_presets_within(width ? width->minimum : std::nullopt,
                                                               width ? width->maximum : std::nullopt));
    style_combo = new LineStyleComboBox(line_styles_within(style ? to_qt(style->choices) : ALL_LINE_STYLES),
                                        QStringLiteral("solid"), this);
    opacity = new OpacityControl(1.0, this);
    layout->addWidget(color);
    layout->addWidget(width_combo);
    layout->addWidget(style_combo);
    layout->addWidget(opacity);
    add_actions();

    connect(color, &PropertyColorButton::colorChanged, this,
            [this](const QString& text) { send("appearance.line_color", text.toStdString()); });
    connect(width_combo, &WidthPresetComboBox::valueChanged, this,
            [this](double value) { send("appearance.line_width", value); });
    connect(style_combo, &LineStyleComboBox::styleChanged, this,
            [this](const QString& text) { send("appearance.line_style", text.toStdString()); });
    connect(opacity, &OpacityControl::valueChanged, this,
            [this](double value) { send("appearance.overall_opacity", value); });
    hide();
}

void TrendlineFloatingToolbar::bind(const DrawingObjectPtr& item) {
    if (!item) {
        return;
    }
    const PropertyValues values = trendline_property_framework().values(*item);
    const QSignalBlocker block_color(color);
    const QSignalBlocker block_width(width_combo);
    const QSignalBlocker block_style(style_combo);
    const QSignalBlocker block_opacity(opacity);
    if (const PropertyValue* v = values.find("appearance.line_color"); v && v->is_text()) {
        color->set_color(QString::fromStdString(v->as_text()));
    }
    if (const PropertyValue* v = values.find("appearance.line_width"); v && v->is_number()) {
        width_combo->set_value(v->number());
    }
    if (const PropertyValue* v = values.find("appearance.line_style"); v && v->is_text()) {
        style_combo->set_current_style(QString::fromStdString(v->as_text()));
    }
    if (const PropertyValue* v = values.find("appearance.overall_opacity"); v && v->is_number()) {
        opacity->set_value(v->number());
    }
}

}  // namespace tav::drawing
