// drawing/ui/DrawingPropertiesBar.cpp
#include "drawing/ui/DrawingPropertiesBar.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingPropertyModel.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/ui/drawing_ui_controls.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ui/guarded.hpp"

namespace tav::drawing {
namespace {

const std::string& role_of(const PropertyDescriptor& descriptor) {
    return descriptor.toolbar_role.empty() ? descriptor.key : descriptor.toolbar_role;
}

double number_of(const PropertyValue& value, double fallback) {
    if (value.is_number()) {
        const double number = value.number();
        return std::isfinite(number) ? number : fallback;
    }
    return fallback;
}

QString text_of(const PropertyValue& value) { return QString::fromStdString(value.text_form()); }

//! Rounds half to even, as the suggested position asks.
double round_even(double value) { return std::nearbyint(value); }

int to_pixel(double value) {
    if (!std::isfinite(value) || std::abs(value) > 1e9) {
        throw ValueError("position out of range");
    }
    return static_cast<int>(value);
}

}  // namespace

DrawingPropertiesBar::DrawingPropertiesBar(QWidget* chart, ChangedCallback changed, ActionCallback action)
    : FloatingInspector(chart, QStringLiteral("drawing")),
      chart_(chart),
      changed_(std::move(changed)),
      action_(std::move(action)) {
    setObjectName(QStringLiteral("drawingPropertiesBar"));
    setStyleSheet(PROFESSIONAL_DRAWING_STYLE);
    setFixedHeight(DRAWING_PROPERTIES_BAR_HEIGHT);
    if (!changed_) {
        if (auto* engine = dynamic_cast<ovt_engine::OVTChartWidget*>(chart)) {
            QPointer<ovt_engine::OVTChartWidget> target(engine);
            changed_ = [target] {
                if (target) {
                    target->update();
                }
            };
        } else if (chart != nullptr) {
            QPointer<QWidget> target(chart);
            changed_ = [target] {
                if (target) {
                    target->update();
                }
            };
        } else {
            changed_ = [] {};
        }
    }
    connect(this, &FloatingInspector::dismissRequested, this,
            ui::guarded("drawing properties bar dismiss", [this] { _action("deselect"); }));
}

int DrawingPropertiesBar::role_rank(const std::string& role) {
    static const std::map<std::string, int> ranks = {{"target_color", 10}, {"stop_color", 11}, {"line_color", 12},
                                                     {"line_width", 20},   {"line_style", 30}, {"opacity", 40}};
    const auto found = ranks.find(role);
    return found == ranks.end() ? 99 : found->second;
}

std::string DrawingPropertiesBar::_label_for(const std::string& role) {
    static const std::map<std::string, std::string> labels = {
        {"line_color", "Line color"}, {"target_color", "Target color"}, {"stop_color", "Stop color"},
        {"line_width", "Line width"}, {"line_style", "Line style"},     {"opacity", "Opacity"}};
    if (const auto found = labels.find(role); found != labels.end()) {
        return found->second;
    }
    const auto dot = role.rfind('.');
    std::string text = dot == std::string::npos ? role : role.substr(dot + 1);
    bool word_start = true;
    for (char& c : text) {
        if (c == '_') {
            c = ' ';
        }
        if (c == ' ') {
            word_start = true;
        } else if (word_start) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            word_start = false;
        }
    }
    return text;
}

void DrawingPropertiesBar::selection_changed(const DrawingObjectPtr& item) {
    if (!item || drawing_property_model().editable_descriptors(item.get()).empty()) {
        item_.reset();
        hide_inspector();
        return;
    }
    item_ = item;
    _rebuild();
    adjustSize();
    resize(width(), DRAWING_PROPERTIES_BAR_HEIGHT);
    show_inspector(_position());
}

void DrawingPropertiesBar::_rebuild() {
    _binding = true;
    while (body_layout()->count() > 1) {
        QLayoutItem* entry = body_layout()->takeAt(1);
        if (QWidget* widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    editors_.clear();
    rebinders_.clear();
    lock_button_ = nullptr;
    if (!item_) {
        _binding = false;
        return;
    }
    // A child added to a visible bar stays hidden until shown, and the layout
    // leaves hidden widgets out of the preferred size: show each at once.
    const auto add = [this](QWidget* widget) {
        body_layout()->addWidget(widget);
        widget->show();
    };
    const DrawingPropertyModel& model = drawing_property_model();
    const PropertyValues values = model.values(*item_);
    PropertyDescriptors descriptors = model.editable_descriptors(item_.get());
    std::stable_sort(descriptors.begin(), descriptors.end(), [](const auto& a, const auto& b) {
        return role_rank(role_of(a)) < role_rank(role_of(b));
    });
    for (const PropertyDescriptor& descriptor : descriptors) {
        const PropertyValue* found = values.find(descriptor.key);
        const PropertyValue current = (found != nullptr && !found->is_none()) ? *found : descriptor.default_value;
        if (QWidget* editor = _editor_for(descriptor, current)) {
            add(editor);
            editors_.emplace_back(descriptor.key, editor);
        }
    }

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setStyleSheet(QStringLiteral("QFrame { color: #2D3A4D; }"));
    separator->setFixedHeight(20);
    add(separator);

    QToolButton* lock = action_button(QStringLiteral("lock"), QStringLiteral("Lock drawing"), this);
    lock->setCheckable(true);
    lock->setChecked(item_->locked);
    connect(lock, &QToolButton::clicked, this, ui::guarded("drawing properties bar lock", [this] { _action("lock"); }));
    add(lock);
    lock_button_ = lock;
    const std::pair<const char*, const char*> buttons[] = {
        {"duplicate", "Duplicate drawing"}, {"delete", "Delete drawing"}, {"more", "More properties"}};
    for (const auto& [name, tooltip] : buttons) {
        QToolButton* button = action_button(QString::fromLatin1(name), QString::fromLatin1(tooltip), this);
        const std::string action_name = name;
        connect(button, &QToolButton::clicked, this,
                ui::guarded("drawing properties bar action", [this, action_name] { _action(action_name); }));
        add(button);
    }
    _binding = false;
}

QWidget* DrawingPropertiesBar::_editor_for(const PropertyDescriptor& descriptor, const PropertyValue& current) {
    const std::string& role = role_of(descriptor);
    const std::string key = descriptor.key;
    const QString tooltip = QString::fromStdString(_label_for(role));
    if (descriptor.value_type == "color") {
        auto* button = new PropertyColorButton(text_of(current), this);
        button->setToolTip(tooltip);
        connect(button, &PropertyColorButton::colorChanged, this,
                ui::guarded("drawing properties bar color", [this, key](const QString& colour) {
                    _apply({{key, colour.toStdString()}});
                }));
        rebinders_[key] = [button](const PropertyValue& value) {
            const QSignalBlocker blocker(button);
            button->set_color(text_of(value));
        };
        return button;
    }
    if (role == "line_width") {
        auto* box = new WidthPresetComboBox(number_of(current, 1.0), this,
                                            width_presets_within(descriptor.minimum, descriptor.maximum));
        box->setToolTip(QStringLiteral("Line width"));
        connect(box, &WidthPresetComboBox::valueChanged, this,
                ui::guarded("drawing properties bar width",
                            [this, key](double width) { _apply({{key, width}}); }));
        rebinders_[key] = [box](const PropertyValue& value) { box->set_value(number_of(value, 1.0)); };
        return box;
    }
    if (role == "line_style") {
        QStringList choices;
        for (const auto& choice : descriptor.choices) {
            choices.push_back(QString::fromStdString(choice));
        }
        auto* box = new LineStyleComboBox(line_styles_within(choices), text_of(current), this);
        box->setToolTip(QStringLiteral("Line style"));
        connect(box, &LineStyleComboBox::styleChanged, this,
                ui::guarded("drawing properties bar style", [this, key](const QString& style) {
                    _apply({{key, style.toStdString()}});
                }));
        rebinders_[key] = [box](const PropertyValue& value) {
            const QSignalBlocker blocker(box);
            box->set_current_style(text_of(value));
        };
        return box;
    }
    if (role == "opacity") {
        auto* control = new OpacityControl(number_of(current, 1.0), this);
        control->setToolTip(QStringLiteral("Opacity"));
        connect(control, &OpacityControl::valueChanged, this,
                ui::guarded("drawing properties bar opacity",
                            [this, key](double opacity) { _apply({{key, opacity}}); }));
        rebinders_[key] = [control](const PropertyValue& value) {
            const QSignalBlocker blocker(control);
            const QSignalBlocker slider_blocker(control->slider());
            control->set_value(number_of(value, 1.0));
            control->label()->setText(QStringLiteral("%1%").arg(control->slider()->value()));
        };
        return control;
    }
    return nullptr;
}

void DrawingPropertiesBar::_apply(const PropertyValues& values) {
    if (_binding || !item_) {
        return;
    }
    const DrawingObjectPtr item = item_;
    bool changed = false;
    try {
        changed = drawing_property_model().apply(*item, values);
    } catch (const ValueError&) {
        // A refused value changes nothing and shows no message here.
        changed = false;
    } catch (const std::exception& error) {
        ui::log_boundary_failure("drawing properties bar edit", error.what());
        changed = false;
    }
    if (changed) {
        if (changed_) {
            changed_();
        }
        return;
    }
    for (const auto& [key, value] : values) {
        rebind_editor(key);
    }
}

void DrawingPropertiesBar::rebind_editor(const std::string& key) {
    const auto rebinder = rebinders_.find(key);
    if (rebinder == rebinders_.end() || !item_) {
        return;
    }
    const DrawingPropertyModel& model = drawing_property_model();
    const PropertyValues values = model.values(*item_);
    PropertyValue real;
    if (const PropertyValue* found = values.find(key); found != nullptr && !found->is_none()) {
        real = *found;
    } else if (const PropertyFramework* framework = model.framework_for(item_.get())) {
        if (const PropertyDescriptor* descriptor = framework->descriptor(key)) {
            real = descriptor->default_value;
        }
    }
    _binding = true;
    rebinder->second(real);
    _binding = false;
}

void DrawingPropertiesBar::_action(const std::string& name) {
    if (!item_) {
        return;
    }
    if (name == "lock") {
        const DrawingObjectPtr item = item_;
        try {
            if (drawing_property_model().apply(*item, {{"visibility.locked", !item->locked}}) && changed_) {
                changed_();
            }
        } catch (const ValueError&) {
            // Refused: the button shows the real state below.
        }
        if (lock_button_) {
            const QSignalBlocker blocker(lock_button_.data());
            lock_button_->setChecked(item->locked);
        }
        return;
    }
    if (action_) {
        action_(name);
    }
}

QPoint DrawingPropertiesBar::fallback_position() const {
    const int bar_width = std::max(1, sizeHint().width());
    const int chart_width = chart_ ? chart_->width() : 0;
    const int free = chart_width - bar_width;
    const int half = free >= 0 ? free / 2 : -((-free + 1) / 2);
    return {std::max(8, half), 12};
}

QPoint DrawingPropertiesBar::_position() {
    const QPoint fallback = fallback_position();
    auto* engine = dynamic_cast<ovt_engine::OVTChartWidget*>(chart_.data());
    if (!item_ || engine == nullptr) {
        return fallback;
    }
    try {
        const double bar_width = std::max(1, sizeHint().width());
        const double bar_height = height();
        engine->viewport_state.width = std::max(1, engine->width());
        engine->viewport_state.height = std::max(1, engine->height());
        const ovt_engine::CoordinateMapper mapper = engine->coordinate_mapper();
        DrawingBounds bounds = item_->bounds();
        if (item_->type_id() == HORIZONTAL_LINE_TYPE_ID) {
            bounds.left = engine->camera.visible_start;
            bounds.right = engine->camera.visible_end;
        } else if (item_->type_id() == VERTICAL_LINE_TYPE_ID) {
            bounds.bottom = engine->camera.price_min;
            bounds.top = engine->camera.price_max;
        }
        const double x1 = mapper.logical_to_screen_x(std::min(bounds.left, bounds.right));
        const double x2 = mapper.logical_to_screen_x(std::max(bounds.left, bounds.right));
        const double y1 = mapper.price_to_screen_y(std::max(bounds.bottom, bounds.top));
        const double y2 = mapper.price_to_screen_y(std::min(bounds.bottom, bounds.top));
        for (const double value : {x1, x2, y1, y2}) {
            if (!std::isfinite(value)) {
                return fallback;
            }
        }
        const double chart_width = engine->width();
        const double chart_height = engine->height();
        const double centred = (x1 + x2) / 2.0 - bar_width / 2.0;
        const int x = to_pixel(round_even(std::max(8.0, std::min(centred, chart_width - bar_width - 8.0))));
        const double above = round_even(std::min(y1, y2) - bar_height - 8.0);
        const int y = above >= 8.0
                          ? to_pixel(above)
                          : to_pixel(round_even(std::min(chart_height - bar_height - 8.0, std::max(y1, y2) + 8.0)));
        return {x, std::max(8, y)};
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace tav::drawing
