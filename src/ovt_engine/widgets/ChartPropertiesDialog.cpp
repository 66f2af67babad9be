// ovt_engine/widgets/ChartPropertiesDialog.cpp
#include "ovt_engine/widgets/ChartPropertiesDialog.hpp"

#include <algorithm>
#include <exception>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Log.hpp"
#include "ovt_engine/widgets/ColorSwatchButton.hpp"
#include "ui/qt_text.hpp"

namespace tav::ovt_engine {
namespace {

constexpr std::array<std::string_view, 9> CANVAS_KEYS = {
    "background_color",  "grid_color",      "crosshair_color", "grid_visible", "grid_opacity",
    "session_separators_visible", "crosshair_visible", "crosshair_style", "antialiasing"};
constexpr std::array<std::string_view, 3> SCALE_LINE_KEYS = {"price_line_visible", "replay_price_line_color",
                                                             "replay_price_line_visible"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = core::get_logger("ovt.chart_properties_dialog");
    return instance;
}

using tav::ui::qs;

// "take_profit" -> "Take Profit": how a choice word is shown.
QString choice_label(std::string_view word) {
    QString text = qs(word);
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool word_start = true;
    for (QChar& c : text) {
        if (c == QLatin1Char(' ')) {
            word_start = true;
        } else if (word_start) {
            c = c.toUpper();
            word_start = false;
        } else {
            c = c.toLower();
        }
    }
    return text;
}

const char* const STYLE_RULES[][2] = {
    {"QDialog#chartPropertiesDialog", "background: #111827; color: #E5E7EB;"},
    {"QFrame#dialogHeader", "background: #0B1220; border-bottom: 1px solid #273449;"},
    {"QLabel#dialogTitle", "color: #F8FAFC; font-size: 19px; font-weight: 700;"},
    {"QLabel#dialogSubtitle", "color: #94A3B8; font-size: 12px;"},
    {"QListWidget#propertiesNavigation",
     "background: #0D1524; border: 0; border-right: 1px solid #273449; outline: 0; padding: 12px 8px;"},
    {"QListWidget#propertiesNavigation::item", "color: #B8C4D6; border-radius: 4px; padding: 0 12px; margin: 2px 0;"},
    {"QListWidget#propertiesNavigation::item:hover", "background: #172238; color: #F8FAFC;"},
    {"QListWidget#propertiesNavigation::item:selected", "background: #1D4ED8; color: #FFFFFF;"},
    {"QStackedWidget#propertiesPages", "background: #111827;"},
    {"QLabel#pageTitle", "color: #F8FAFC; font-size: 17px; font-weight: 650;"},
    {"QWidget#propertyForm", "background: #151F30; border: 1px solid #2A3850; border-radius: 5px;"},
    {"QLabel", "color: #CBD5E1;"},
    {"QScrollArea#propertiesScroll", "background: transparent; border: 0;"},
    {"QScrollArea#propertiesScroll > QWidget > QWidget", "background: transparent;"},
    {"QComboBox, QSpinBox, QDoubleSpinBox",
     "background: #0D1524; color: #E5E7EB; border: 1px solid #3A4962; border-radius: 4px; min-height: 30px; "
     "padding: 0 9px;"},
    {"QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus", "border-color: #60A5FA;"},
    {"QCheckBox", "spacing: 9px;"},
    {"QCheckBox::indicator",
     "width: 18px; height: 18px; border: 1px solid #64748B; border-radius: 3px; background: #0D1524;"},
    {"QCheckBox::indicator:checked", "background: #2563EB; border-color: #60A5FA;"},
    {"QPushButton, QToolButton",
     "background: #1C293B; color: #E5E7EB; border: 1px solid #3B4B64; border-radius: 4px; min-height: 32px; "
     "padding: 0 15px;"},
    {"QPushButton:hover, QToolButton:hover", "background: #26364D; border-color: #64748B;"},
    {"QPushButton:pressed, QToolButton:pressed", "background: #152238;"},
    {"QPushButton#primaryButton",
     "background: #2563EB; border-color: #3B82F6; color: #FFFFFF; font-weight: 650; min-width: 72px;"},
    {"QPushButton#primaryButton:hover", "background: #1D4ED8;"},
    {"QFrame#dialogFooter", "background: #0B1220; border-top: 1px solid #273449;"},
    {"QMenu", "background: #111827; color: #E5E7EB; border: 1px solid #3A4962;"},
    {"QMenu::item", "padding: 7px 24px;"},
    {"QMenu::item:selected", "background: #1D4ED8;"},
};

// Restores the syncing flag however filling the controls ends.
class SyncingScope {
public:
    explicit SyncingScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~SyncingScope() { flag_ = previous_; }
    SyncingScope(const SyncingScope&) = delete;
    SyncingScope& operator=(const SyncingScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

}  // namespace

std::vector<AppearanceProperty> properties_for_page(std::string_view page_id) {
    std::vector<AppearanceProperty> rows;
    for (const auto& row : APPEARANCE_PROPERTIES) {
        bool on_page = false;
        if (page_id == "candles") {
            on_page = row.category == "Candles";
        } else if (page_id == "scales") {
            on_page = row.category == "Chart" || contains(SCALE_LINE_KEYS, row.key);
        } else if (page_id == "canvas") {
            on_page = contains(CANVAS_KEYS, row.key);
        } else if (page_id == "trading") {
            on_page = row.category == "Trading";
        } else if (page_id == "indicators") {
            on_page = row.category == "Overlays";
        } else if (page_id == "subpanels") {
            on_page = row.category == "Subpanels";
        }
        if (on_page) {
            rows.push_back(row);
        }
    }
    return rows;
}

ChartPropertiesDialog::ChartPropertiesDialog(ChartAppearanceManager& manager, QWidget* parent)
    : QDialog(parent),
      manager_(manager),
      opening_(*manager.appearance()),
      working_(opening_),
      color_chooser_([](const QString& current, QWidget* owner) -> std::optional<QString> {
          const QColor chosen = QColorDialog::getColor(QColor(current), owner, QStringLiteral("Select Chart Color"));
          if (!chosen.isValid()) {
              return std::nullopt;
          }
          return chosen.name(QColor::HexRgb).toUpper();
      }) {
    setObjectName(QStringLiteral("chartPropertiesDialog"));
    setWindowTitle(QStringLiteral("Chart Properties"));
    setAccessibleName(QStringLiteral("Chart Properties"));
    setModal(true);
    setMinimumSize(820, 620);
    resize(960, 720);
    build_ui();
    apply_style();
    sync_controls(working_);
}

void ChartPropertiesDialog::set_color_chooser(ColorChooser chooser) { color_chooser_ = std::move(chooser); }

template <class Slot>
void ChartPropertiesDialog::guarded(const char* what, Slot&& slot) noexcept {
    try {
        slot();
        return;
    } catch (const std::exception& error) {
        logger()->error("Chart properties {} failed: {}", what, error.what());
    } catch (...) {
        logger()->error("Chart properties {} failed", what);
    }
    try {
        sync_controls(working_);
    } catch (...) {
        logger()->error("Chart properties controls could not be restored");
    }
}

void ChartPropertiesDialog::build_ui() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("dialogHeader"));
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(24, 18, 24, 16);
    header_layout->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Chart Properties"), header);
    title->setObjectName(QStringLiteral("dialogTitle"));
    auto* subtitle = new QLabel(QStringLiteral("Appearance and chart display"), header);
    subtitle->setObjectName(QStringLiteral("dialogSubtitle"));
    header_layout->addWidget(title);
    header_layout->addWidget(subtitle);
    root->addWidget(header);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    navigation_ = new QListWidget(this);
    navigation_->setObjectName(QStringLiteral("propertiesNavigation"));
    navigation_->setAccessibleName(QStringLiteral("Chart properties categories"));
    navigation_->setSelectionMode(QAbstractItemView::SingleSelection);
    navigation_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navigation_->setFixedWidth(218);
    navigation_->setIconSize(QSize(16, 16));
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("propertiesPages"));
    for (const auto& page : PAGE_DEFINITIONS) {
        auto* item = new QListWidgetItem(qs(page.label), navigation_);
        item->setSizeHint(QSize(196, 42));
        item->setData(Qt::UserRole, qs(page.id));
        pages_->addWidget(build_page(page.id, page.label));
    }
    connect(navigation_, &QListWidget::currentRowChanged, this,
            [this](int row) { guarded("page change", [&] { pages_->setCurrentIndex(std::max(row, 0)); }); });
    navigation_->setCurrentRow(0);
    body->addWidget(navigation_);
    body->addWidget(pages_, 1);
    root->addLayout(body, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("dialogFooter"));
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(20, 12, 20, 12);
    footer_layout->setSpacing(10);

    auto* template_button = new QToolButton(footer);
    template_button->setObjectName(QStringLiteral("templateButton"));
    template_button->setText(QStringLiteral("Template"));
    template_button->setAccessibleName(QStringLiteral("Chart template menu"));
    template_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    template_button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(template_button);
    for (const auto& [id, label] : PRESET_NAMES) {
        if (id == CUSTOM_PRESET_ID) {
            continue;
        }
        QAction* action = menu->addAction(qs(label));
        action->setData(qs(id));
        const std::string preset(id);
        connect(action, &QAction::triggered, this,
                [this, preset] { guarded("template", [&] { preview_preset(preset); }); });
    }
    template_button->setMenu(menu);

    auto* restore = new QPushButton(QStringLiteral("Restore Defaults"), footer);
    restore->setAccessibleName(QStringLiteral("Restore default chart appearance"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setAccessibleName(QStringLiteral("Discard chart appearance changes"));
    auto* apply = new QPushButton(QStringLiteral("Apply"), footer);
    apply->setAccessibleName(QStringLiteral("Apply chart appearance changes"));
    auto* ok = new QPushButton(QStringLiteral("OK"), footer);
    ok->setObjectName(QStringLiteral("primaryButton"));
    ok->setAccessibleName(QStringLiteral("Save chart appearance and close"));
    ok->setDefault(true);
    connect(restore, &QPushButton::clicked, this, [this] { restore_defaults(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(apply, &QPushButton::clicked, this, [this] { apply_changes(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });

    footer_layout->addWidget(template_button);
    footer_layout->addWidget(restore);
    footer_layout->addStretch(1);
    footer_layout->addWidget(cancel);
    footer_layout->addWidget(apply);
    footer_layout->addWidget(ok);
    root->addWidget(footer);
}

QWidget* ChartPropertiesDialog::build_page(std::string_view page_id, std::string_view label) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("page_") + qs(page_id));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 22, 28, 22);
    layout->setSpacing(14);
    auto* heading = new QLabel(qs(label), page);
    heading->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(heading);

    if (page_id == "templates") {
        layout->addWidget(template_gallery());
        layout->addStretch(1);
        return page;
    }

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("propertiesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form_widget = new QWidget();
    form_widget->setObjectName(QStringLiteral("propertyForm"));
    auto* form = new QFormLayout(form_widget);
    form->setContentsMargins(18, 18, 18, 18);
    form->setHorizontalSpacing(36);
    form->setVerticalSpacing(13);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const auto& row : properties_for_page(page_id)) {
        QWidget* control = make_control(row);
        auto* row_label = new QLabel(qs(row.label), form_widget);
        row_label->setBuddy(control);
        // QFormLayout gives a label only its own height at the top of the row;
        // matching the control's height centres it as the form asks.
        row_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row_label->setMinimumHeight(control->sizeHint().height());
        form->addRow(row_label, control);
    }
    scroll->setWidget(form_widget);
    layout->addWidget(scroll, 1);
    return page;
}

QWidget* ChartPropertiesDialog::template_gallery() {
    auto* gallery = new QWidget();
    gallery->setObjectName(QStringLiteral("templateGallery"));
    auto* layout = new QVBoxLayout(gallery);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const auto& [id, label] : PRESET_NAMES) {
        const ChartAppearance* preset = find_theme_preset(id);
        if (preset == nullptr) {
            continue;
        }
        auto* card = new QPushButton(qs(label), gallery);
        card->setObjectName(QStringLiteral("templateCard"));
        card->setAccessibleName(QStringLiteral("Preview ") + qs(label) + QStringLiteral(" chart template"));
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(54);
        card->setStyleSheet(QStringLiteral("QPushButton#templateCard { border-left: 8px solid %1; "
                                           "text-align: left; padding-left: 18px; min-height: 54px; }")
                                .arg(qs(preset->bull_body_color)));
        const std::string preset_id(id);
        connect(card, &QPushButton::clicked, this,
                [this, preset_id] { guarded("template", [&] { preview_preset(preset_id); }); });
        layout->addWidget(card);
    }
    layout->addStretch(1);
    return gallery;
}

QWidget* ChartPropertiesDialog::make_control(const AppearanceProperty& row) {
    const std::string key(row.key);
    const QString label = qs(row.label);
    QWidget* control = nullptr;
    switch (row.control) {
        case AppearanceControl::COLOR: {
            auto* swatch = new ColorSwatchButton(QStringLiteral("#000000"));
            swatch->setAccessibleName(label + QStringLiteral(" color"));
            connect(swatch, &QPushButton::clicked, this,
                    [this, key, swatch] { guarded("colour choice", [&] { choose_color(key, swatch); }); });
            control = swatch;
            break;
        }
        case AppearanceControl::BOOLEAN: {
            auto* check = new QCheckBox();
            check->setAccessibleName(label);
            connect(check, &QCheckBox::toggled, this,
                    [this, key](bool on) { guarded("edit", [&] { value_changed(key, on); }); });
            control = check;
            break;
        }
        case AppearanceControl::CHOICE: {
            auto* combo = new QComboBox();
            for (const auto word : row.choices) {
                combo->addItem(choice_label(word), qs(word));
            }
            connect(combo, &QComboBox::currentIndexChanged, this, [this, key, combo](int index) {
                guarded("edit", [&] {
                    if (index >= 0) {
                        value_changed(key, combo->itemData(index).toString().toStdString());
                    }
                });
            });
            control = combo;
            break;
        }
        case AppearanceControl::INTEGER: {
            auto* spin = new QSpinBox();
            spin->setRange(static_cast<int>(*row.minimum), static_cast<int>(*row.maximum));
            spin->setSingleStep(static_cast<int>(*row.step));
            connect(spin, &QSpinBox::valueChanged, this,
                    [this, key](int value) { guarded("edit", [&] { value_changed(key, value); }); });
            control = spin;
            break;
        }
        case AppearanceControl::FLOAT: {
            auto* spin = new QDoubleSpinBox();
            spin->setDecimals(2);
            spin->setRange(*row.minimum, *row.maximum);
            spin->setSingleStep(*row.step);
            connect(spin, &QDoubleSpinBox::valueChanged, this,
                    [this, key](double value) { guarded("edit", [&] { value_changed(key, value); }); });
            control = spin;
            break;
        }
    }
    controls_[key] = control;
    return control;
}

void ChartPropertiesDialog::choose_color(const std::string& key, ColorSwatchButton* button) {
    const std::optional<QString> chosen = color_chooser_ ? color_chooser_(button->color(), this) : std::nullopt;
    if (!chosen) {
        return;
    }
    value_changed(key, chosen->toUpper().toStdString());
}

void ChartPropertiesDialog::value_changed(const std::string& key, const core::Json& value) {
    if (syncing_) {
        return;
    }
    working_ = working_.with_updates(core::Json{{key, value}});
    manager_.set_appearance(working_, false);
    sync_controls(working_);
}

void ChartPropertiesDialog::preview_preset(std::string_view preset_id) {
    const ChartAppearance* preset = find_theme_preset(preset_id);
    if (preset == nullptr) {
        return;
    }
    working_ = *preset;
    manager_.set_appearance(working_, false);
    sync_controls(working_);
}

void ChartPropertiesDialog::restore_defaults() {
    guarded("restore defaults", [&] { preview_preset(DEFAULT_PRESET_ID); });
}

void ChartPropertiesDialog::apply_changes() {
    guarded("apply", [&] {
        manager_.set_appearance(working_, false);
        manager_.save();
    });
}

void ChartPropertiesDialog::accept() {
    apply_changes();
    accepted_ = true;
    QDialog::accept();
}

void ChartPropertiesDialog::reject() {
    if (!accepted_) {
        guarded("cancel", [&] {
            working_ = opening_;
            manager_.set_appearance(working_, false);
            manager_.save();
        });
    }
    QDialog::reject();
}

void ChartPropertiesDialog::sync_controls(const ChartAppearance& appearance) {
    const SyncingScope syncing(syncing_);
    const core::Json values = appearance.to_dict();
    for (const auto& [key, control] : controls_) {
        const core::Json& value = values.at(key);
        const QSignalBlocker blocker(control);
        if (auto* swatch = qobject_cast<ColorSwatchButton*>(control)) {
            swatch->set_color(QString::fromStdString(value.get<std::string>()));
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            check->setChecked(value.get<bool>());
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const int index = combo->findData(QString::fromStdString(value.get<std::string>()));
            combo->setCurrentIndex(std::max(index, 0));
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            spin->setValue(value.get<int>());
        } else if (auto* real = qobject_cast<QDoubleSpinBox*>(control)) {
            real->setValue(value.get<double>());
        }
    }
}

void ChartPropertiesDialog::apply_style() {
    QString sheet;
    for (const auto& rule : STYLE_RULES) {
        sheet += QString::fromLatin1(rule[0]) + QStringLiteral(" { ") + QString::fromLatin1(rule[1]) +
                 QStringLiteral(" }\n");
    }
    setStyleSheet(sheet);
}

}  // namespace tav::ovt_engine
