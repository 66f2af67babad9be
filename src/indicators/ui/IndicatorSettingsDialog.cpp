// indicators/ui/IndicatorSettingsDialog.cpp
#include "indicators/ui/IndicatorSettingsDialog.hpp"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "indicators/setting_values.hpp"
#include "ui/guarded.hpp"

namespace tav::indicators {

namespace {

struct ParameterRow {
    const char* key;
    const char* label;
    double fallback;
};

std::vector<ParameterRow> parameter_rows(const std::string& type) {
    if (type == "MACD") return {{"fast_period", "Fast EMA", 12}, {"slow_period", "Slow EMA", 26}, {"signal_period", "Signal EMA", 9}};
    if (type == "STOCHASTIC") return {{"k_period", "K Period", 14}, {"d_period", "D Period", 3}, {"slowing", "Slowing", 3}};
    if (type == "BOLLINGER_BANDS") return {{"period", "Period", 20}, {"std_multiplier", "Std. Deviation", 2.0}};
    if (type == "DONCHIAN_CHANNEL") return {{"period", "Lookback Period", 20}};
    if (type == "KELTNER_CHANNEL")
        return {{"ema_period", "EMA Period", 20}, {"atr_period", "ATR Period", 10}, {"atr_multiplier", "ATR Multiplier", 2.0}};
    if (type == "OBV" || type == "VWAP") return {};
    if (type == "MFI") return {{"period", "Period", 14}};
    if (type == "SUPERTREND") return {{"atr_period", "ATR Period", 10}, {"atr_multiplier", "ATR Multiplier", 3.0}};
    if (type == "ICHIMOKU")
        return {{"conversion_period", "Conversion Period", 9}, {"base_period", "Base Period", 26},
                {"span_b_period", "Span B Period", 52}, {"projection_offset", "Projection Offset", 26}};
    return {{"period", "Period", 14}};
}

bool is_real_parameter(std::string_view key) { return key == "atr_multiplier" || key == "std_multiplier"; }

bool has_price_source(const std::string& type) {
    return type == "SMA" || type == "WMA" || type == "VWAP" || type == "VWMA" || type == "BOLLINGER_BANDS" ||
           type == "KELTNER_CHANNEL";
}

bool has_fill_opacity(const std::string& type) {
    return type == "ICHIMOKU" || type == "BOLLINGER_BANDS" || type == "KELTNER_CHANNEL" || type == "DONCHIAN_CHANNEL";
}

bool colour_only(std::string_view component) {
    return component == "fill" || component == "cloud_bullish" || component == "cloud_bearish" ||
           component == "histogram_positive" || component == "histogram_negative";
}

std::string colour_key(const std::string& component) {
    if (component == "k" || component == "macd") return "color";
    if (component == "fill") return "cloud_bullish_color";
    return component + "_color";
}

const core::Json* setting_at(const core::Json& settings, std::string_view key) { return find_setting(settings, key); }

std::optional<std::string> text_setting(const core::Json& settings, std::string_view key) {
    const core::Json* value = setting_at(settings, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return setting_text(*value);
}

std::optional<std::int64_t> int_setting(const core::Json& settings, std::string_view key) {
    const core::Json* value = setting_at(settings, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return setting_to_integer(*value);
}

QComboBox* width_choice(int selected) {
    auto* combo = new QComboBox;
    for (int i = 1; i <= 5; ++i) combo->addItem(QString::number(i));
    const int index = combo->findText(QString::number(selected));
    if (index >= 0) combo->setCurrentIndex(index);
    return combo;
}

}  // namespace

QString color_preview_style(const QString& color_text) {
    const QColor colour(color_text);
    const QString foreground = colour.isValid() && colour.lightness() > 145 ? "#111827" : "#FFFFFF";
    return QStringLiteral("background:%1; color:%2; border:1px solid #444;").arg(color_text, foreground);
}

std::vector<ComponentStyleSpec> component_style_specs(const std::string& type) {
    if (type == "BOLLINGER_BANDS")
        return {{"upper", "Upper Band"}, {"middle", "Middle Line"}, {"lower", "Lower Band"}, {"fill", "Fill"}};
    if (type == "KELTNER_CHANNEL" || type == "DONCHIAN_CHANNEL")
        return {{"upper", "Upper Channel"}, {"middle", "Middle Line"}, {"lower", "Lower Channel"}, {"fill", "Fill"}};
    if (type == "ICHIMOKU")
        return {{"tenkan", "Conversion / Tenkan"}, {"kijun", "Base / Kijun"},       {"span_a", "Leading Span A"},
                {"span_b", "Leading Span B"},      {"chikou", "Lagging / Chikou"}, {"cloud_bullish", "Bullish Cloud"},
                {"cloud_bearish", "Bearish Cloud"}};
    if (type == "MACD")
        return {{"macd", "MACD Line"}, {"signal", "Signal Line"}, {"histogram_positive", "Positive Histogram"},
                {"histogram_negative", "Negative Histogram"}};
    if (type == "STOCHASTIC") return {{"k", "%K Line"}, {"d", "%D Line"}};
    return {};
}

IndicatorSettingsDialog::IndicatorSettingsDialog(std::string type_id, const std::optional<core::Json>& settings,
                                                 QWidget* parent)
    : QDialog(parent),
      type_id_(std::move(type_id)),
      settings_(settings && settings->is_object() ? *settings : core::Json::object()) {
    selected_color_ = QString::fromStdString(text_setting(settings_, "color").value_or("#FFD700"));
    setWindowTitle(QString::fromStdString(type_id_) + " Settings");
    setModal(true);
    setMinimumWidth(320);

    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    int row = 0;
    const auto add_row = [&](const QString& label, QWidget* control) {
        grid->addWidget(new QLabel(label + ":"), row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };

    for (const ParameterRow& row : parameter_rows(type_id_)) {
        const core::Json* stored = setting_at(settings_, row.key);
        if (is_real_parameter(row.key)) {
            auto* box = new QDoubleSpinBox;
            box->setRange(0.0, 20.0);
            box->setDecimals(2);
            box->setSingleStep(0.1);
            const std::optional<double> value = stored != nullptr ? setting_to_double(*stored) : std::nullopt;
            box->setValue(value.value_or(row.fallback));
            add_row(row.label, box);
            parameters_.push_back({row.key, box, true});
        } else {
            auto* box = new QSpinBox;
            box->setRange(1, 1000);
            const std::optional<std::int64_t> value = stored != nullptr ? setting_to_integer(*stored) : std::nullopt;
            box->setValue(static_cast<int>(value.value_or(static_cast<std::int64_t>(row.fallback))));
            add_row(row.label, box);
            parameters_.push_back({row.key, box, false});
        }
    }

    if (type_id_ == "STOCHASTIC") {
        smoothing_ = new QComboBox;
        smoothing_->addItems({"SMA", "EMA"});
        const QString method = QString::fromStdString(text_setting(settings_, "smoothing_method").value_or("SMA")).toUpper();
        const int index = smoothing_->findText(method);
        if (index >= 0) smoothing_->setCurrentIndex(index);
        add_row("Smoothing", smoothing_);
    }
    if (has_price_source(type_id_)) {
        price_source_ = new QComboBox;
        price_source_->addItems({"close", "open", "high", "low", "hl2", "hlc3", "ohlc4"});
        const QString source = QString::fromStdString(text_setting(settings_, "price_source").value_or("close")).toLower();
        const int index = price_source_->findText(source);
        if (index >= 0) price_source_->setCurrentIndex(index);
        add_row("Price Source", price_source_);
    }

    color_button_ = new QPushButton(selected_color_);
    color_button_->setStyleSheet(color_preview_style(selected_color_));
    connect(color_button_, &QPushButton::clicked, this,
            ui::guarded("IndicatorSettingsDialog.choose_color", [this] { choose_color(); }));
    add_row("Color", color_button_);

    const int width = static_cast<int>(int_setting(settings_, "width").value_or(2));
    width_ = width_choice(width);
    add_row("Width", width_);

    auto* styles = new QWidget;
    auto* styles_layout = new QHBoxLayout(styles);
    styles_layout->setContentsMargins(0, 0, 0, 0);
    style_group_ = new QButtonGroup(this);
    const std::string style = text_setting(settings_, "style").value_or("solid");
    bool checked = false;
    for (const char* name : {"solid", "dashed", "dotted"}) {
        QString label = QString::fromLatin1(name);
        label[0] = label[0].toUpper();
        auto* radio = new QRadioButton(label);
        radio->setProperty("style_name", QString::fromLatin1(name));
        style_group_->addButton(radio);
        styles_layout->addWidget(radio);
        if (!checked && style == name) {
            radio->setChecked(true);
            checked = true;
        }
    }
    if (!checked) style_group_->buttons().front()->setChecked(true);
    add_row("Line Style", styles);

    const std::vector<ComponentStyleSpec> specs = component_style_specs(type_id_);
    if (!specs.empty()) {
        auto* heading = new QLabel("Component Styles");
        heading->setStyleSheet("font-weight:600;");
        grid->addWidget(heading, row++, 0, 1, 2);
        const std::string base_style = style;
        for (const ComponentStyleSpec& component_row : specs) {
            ComponentControl control;
            control.component = component_row.key;
            control.color_key = colour_key(control.component);
            const QString colour = text_setting(settings_, control.color_key)
                                       ? QString::fromStdString(*text_setting(settings_, control.color_key))
                                       : selected_color_;
            auto* cell = new QWidget;
            auto* cell_layout = new QHBoxLayout(cell);
            cell_layout->setContentsMargins(0, 0, 0, 0);
            control.color_button = new QPushButton(colour);
            control.color_button->setStyleSheet(color_preview_style(colour));
            QPushButton* button = control.color_button;
            connect(button, &QPushButton::clicked, this,
                    ui::guarded("IndicatorSettingsDialog.choose_component_color",
                                [this, button] { choose_component_color(button); }));
            cell_layout->addWidget(button, 1);
            if (!colour_only(control.component)) {
                const int component_width = static_cast<int>(
                    int_setting(settings_, control.component + "_width").value_or(width));
                control.width = width_choice(component_width);
                control.style = new QComboBox;
                control.style->addItems({"solid", "dashed", "dotted"});
                const QString component_style = QString::fromStdString(
                    text_setting(settings_, control.component + "_style").value_or(base_style));
                const int index = control.style->findText(component_style);
                if (index >= 0) control.style->setCurrentIndex(index);
                cell_layout->addWidget(control.width);
                cell_layout->addWidget(control.style);
            }
            add_row(component_row.label, cell);
            components_.push_back(control);
        }
    }

    if (has_fill_opacity(type_id_)) {
        fill_opacity_ = new QSpinBox;
        fill_opacity_->setRange(0, 100);
        fill_opacity_->setSuffix("%");
        const core::Json* stored = setting_at(settings_, "cloud_opacity");
        const double opacity = (stored != nullptr ? setting_to_double(*stored) : std::nullopt).value_or(0.18);
        // nearbyint rounds halves to the even neighbour in the default rounding mode.
        fill_opacity_->setValue(static_cast<int>(std::nearbyint(opacity * 100.0)));
        add_row("Fill Opacity", fill_opacity_);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

QColor IndicatorSettingsDialog::pick(const QColor& initial) {
    if (color_picker_) return color_picker_(initial, this);
    return QColorDialog::getColor(initial, this);
}

void IndicatorSettingsDialog::choose_color() {
    const QColor chosen = pick(QColor(Qt::white));
    if (!chosen.isValid()) return;
    selected_color_ = chosen.name(QColor::HexRgb);
    color_button_->setText(selected_color_);
    color_button_->setStyleSheet(color_preview_style(selected_color_));
}

void IndicatorSettingsDialog::choose_component_color(QPushButton* button) {
    if (button == nullptr) return;
    const QColor chosen = pick(QColor(button->text()));
    if (!chosen.isValid()) return;
    const QString name = chosen.name(QColor::HexRgb);
    button->setText(name);
    button->setStyleSheet(color_preview_style(name));
}

core::Json IndicatorSettingsDialog::values() const {
    core::Json out = core::Json::object();
    out["color"] = selected_color_.toStdString();
    out["width"] = width_->currentText().toInt();
    std::string style = "solid";
    if (QAbstractButton* checked = style_group_->checkedButton()) {
        style = checked->property("style_name").toString().toStdString();
    }
    out["style"] = style;
    for (const ParameterControl& parameter : parameters_) {
        if (parameter.real) {
            out[parameter.key] = static_cast<QDoubleSpinBox*>(parameter.control)->value();
        } else {
            out[parameter.key] = static_cast<QSpinBox*>(parameter.control)->value();
        }
    }
    if (smoothing_ != nullptr) out["smoothing_method"] = smoothing_->currentText().toStdString();
    if (price_source_ != nullptr) out["price_source"] = price_source_->currentText().toStdString();
    for (const char* key : {"signal_color", "d_color", "histogram_positive_color", "histogram_negative_color"}) {
        if (const core::Json* kept = setting_at(settings_, key)) out[key] = *kept;
    }
    for (const ComponentControl& component : components_) {
        const std::string colour = component.color_button->text().toStdString();
        if (component.component == "fill") {
            out["cloud_bullish_color"] = colour;
            out["cloud_bearish_color"] = colour;
        } else {
            out[component.color_key] = colour;
        }
        if (component.width != nullptr) out[component.component + "_width"] = component.width->currentText().toInt();
        if (component.style != nullptr) out[component.component + "_style"] = component.style->currentText().toStdString();
    }
    if (fill_opacity_ != nullptr) out["cloud_opacity"] = fill_opacity_->value() / 100.0;
    return out;
}

}  // namespace tav::indicators
