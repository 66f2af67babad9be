// trading_ui/FloatingControlPanel.cpp
#include "trading_ui/FloatingControlPanel.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/DecimalSpinBox.hpp"
#include "ui/floating_panel_geometry.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::trading_ui {

namespace {

using tav::ui::qs;

constexpr const char* PANEL_STYLE = R"(
QFrame#FloatingPanel { background: #101720; border: 1px solid #40536B; border-radius: 8px; }
QFrame#FloatingPanel * { font-family: "Segoe UI"; font-size: 12px; }
QFrame#TicketSection, QFrame#RiskMetrics, QFrame#NewsSection { background: #101720; border: none; }
QFrame#PanelSeparator { background: #293748; border: none; min-height: 1px; max-height: 1px; }
QLabel { background: transparent; color: #DCE5F1; }
QLabel#FieldLabel { color: #9DACC0; font-size: 11px; font-weight: 650; }
QLabel#MetricValue { color: #F4F7FB; font-size: 13px; font-weight: 700; }
QLabel#TicketMetricLabel { color: #94A5BA; font-size: 11px; font-weight: 600; }
QLabel#TicketMetricValue { color: #F5F8FC; font-size: 12px; font-weight: 700; }
QPushButton { background: #222C3A; color: #F4F7FB; border: 1px solid #3A4A5F; border-radius: 4px;
              min-height: 25px; padding: 2px 8px; font-weight: 700; }
QPushButton:hover { background: #2C394A; border-color: #60738C; }
QPushButton:pressed { background: #151E2B; }
QPushButton:focus { border-color: #6DB8E6; }
QPushButton:disabled { background: #171C26; color: #657287; border-color: #262E3B; }
QPushButton#ReplayControlButton { min-height: 21px; max-height: 23px; padding: 1px 6px; font-size: 11px; }
QPushButton#BuyButton { background: #0C8B62; border-color: #27B785; color: #F0FFF8; min-height: 28px; max-height: 30px; }
QPushButton#BuyButton:hover { background: #10A273; border-color: #4BDBAE; }
QPushButton#BuyButton:pressed { background: #056546; }
QPushButton#SellButton { background: #B53E4E; border-color: #DB6270; color: #FFF4F5; min-height: 28px; max-height: 30px; }
QPushButton#SellButton:hover { background: #C94A5B; border-color: #FF909B; }
QPushButton#SellButton:pressed { background: #8D2D39; }
QPushButton#CloseButton { background: #283342; border-color: #4E5D73; color: #E7EDF7; min-height: 25px; max-height: 27px; }
QPushButton#CloseButton:hover { background: #344153; border-color: #64758E; }
QPushButton#CloseButton:pressed { background: #18212E; }
QPushButton:disabled#BuyButton, QPushButton:disabled#SellButton, QPushButton:disabled#CloseButton {
              background: #171C26; color: #657287; border-color: #262E3B; }
QPushButton#PanelCloseButton { background: #A83B45; border: 1px solid #CF5963; border-radius: 3px; color: #FFFFFF;
              min-width: 16px; max-width: 16px; min-height: 16px; max-height: 16px; padding: 0px;
              font-size: 10px; font-weight: 800; }
QPushButton#PanelCloseButton:hover { background: #C54A55; border-color: #E06A73; }
QPushButton#PanelCollapseButton { background: #26364A; border: 1px solid #4B617B; border-radius: 3px; color: #F4F7FB;
              min-width: 16px; max-width: 16px; min-height: 16px; max-height: 16px; padding: 0px;
              font-size: 11px; font-weight: 800; }
QPushButton#PanelCollapseButton:hover { background: #34495F; border-color: #73A0C8; }
QFrame#SizingSegments { background: #0A1018; border: 1px solid #33445A; border-radius: 4px; }
QRadioButton#SizingSegment { background: transparent; color: #9CAABD; border: none; border-radius: 3px;
              font-size: 11px; font-weight: 650; min-height: 23px; padding: 2px 8px; spacing: 0px; }
QRadioButton#SizingSegment::indicator { width: 0px; height: 0px; border: none; background: none; image: none;
              margin: 0px; }
QRadioButton#SizingSegment:hover { background: #1B2634; color: #E5EBF3; }
QRadioButton#SizingSegment:checked { background: #26364A; color: #F8FBFF; }
QRadioButton#SizingSegment:focus { border: 1px solid #6DB8E6; }
QRadioButton#SizingSegment:disabled { color: #617086; background: #131B25; }
QProgressBar#ReplayProgress { background: #0A1018; border: none; border-radius: 2px;
              min-height: 4px; max-height: 4px; }
QProgressBar#ReplayProgress::chunk { background: #2C8BC7; border-radius: 2px; }
QLineEdit, QAbstractSpinBox, QComboBox { background: #090F17; color: #F4F7FB; border: 1px solid #2F4058;
              border-radius: 4px; padding: 2px 6px; min-height: 23px; max-height: 25px; }
QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled { background: #121722; color: #6B7689;
              border-color: #263041; }
QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus { border-color: #5BA9DB; }
QComboBox#PlaybackSpeedCombo { min-height: 21px; max-height: 23px; padding: 1px 22px 1px 6px; font-size: 11px; }
QComboBox QAbstractItemView { background: #0B121C; color: #EEF4FC; border: 1px solid #40536B; outline: none;
              font-size: 11px; padding: 1px; }
QComboBox QAbstractItemView::item { min-height: 20px; max-height: 22px; padding: 1px 7px; }
QComboBox QAbstractItemView::item:hover { background: #1A3046; }
QComboBox QAbstractItemView::item:selected { background: #165B8C; color: #FFFFFF; }
QComboBox QAbstractItemView::item:disabled { color: #526176; }
QLabel#MetricValue[newsAlert="true"] { color: #FF4D4D; background: #5A3B18; border: 1px solid #F5A623;
              border-radius: 3px; padding: 1px 4px; }
)";

constexpr const char* STATUS_LINE_STYLE =
    "QLabel { color: #F8FBFF; background: #182333; border: 1px solid #31445B; border-radius: 4px;"
    " font-family: \"Segoe UI\"; font-size: 12px; font-weight: 750; padding: 3px 7px; }";

constexpr std::array<std::string_view, 11> ACCOUNT_FIGURE_NAMES{
    "balance_value",   "equity_value",       "gross_pnl_value", "execution_costs_value",
    "commission_cost_value", "swap_cost_value", "net_pnl_value", "closed_pnl_value",
    "used_margin_value", "free_margin_value", "margin_level_value"};

//! Writes `value` only when the field shows another number: a write reformats
//! the text and would move the cursor of a user typing in it.
void show_value(QDoubleSpinBox& input, double value) {
    if (input.textFromValue(input.value()) != input.textFromValue(value)) input.setValue(value);
}

void set_fixed_input_look(QDoubleSpinBox* input) {
    input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    input->setMinimumWidth(78);
    input->setMaximumWidth(130);
    if (QLineEdit* editor = input->findChild<QLineEdit*>()) editor->setMinimumWidth(52);
}

}  // namespace

std::string trading_panel_mode_label(std::string_view trading_mode) {
    if (trading_mode == "Training Mode") return "Training";
    if (trading_mode == "Realistic Mode") return "Realistic";
    if (trading_mode == "Prop Firm Challenge") return "Prop Firm";
    return std::string(trading_mode);
}

int trading_panel_progress_value(std::string_view progress) {
    QString text = qs(progress).trimmed();
    if (text.endsWith('%')) text.chop(1);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return 0;
    const double truncated = std::trunc(value);
    return static_cast<int>(std::clamp(truncated, 0.0, 100.0));
}

FloatingControlPanel::FloatingControlPanel(std::string trading_mode, QWidget* owner,
                                           std::string_view current_timeframe,
                                           const replay::ReplaySpeedValue& current_speed)
    : QFrame(owner), simulation_mode_(std::move(trading_mode)), initial_timeframe_(current_timeframe) {
    setObjectName("FloatingPanel");
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setStyleSheet(PANEL_STYLE);

    initialize_account_metric_labels();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 7, 8, 7);
    root->setSpacing(3);
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->addWidget(build_header());
    expanded_widgets_[0] = build_separator();
    expanded_widgets_[1] = build_trading_section();
    expanded_widgets_[2] = build_separator();
    expanded_widgets_[3] = build_replay_section();
    expanded_widgets_[4] = build_separator();
    expanded_widgets_[5] = build_news_section();
    for (QWidget* widget : expanded_widgets_) root->addWidget(widget);
    mini_section_ = build_mini_section();
    root->addWidget(mini_section_);
    mini_section_->hide();
    root->addStretch(1);

    {
        const QSignalBlocker main_block(speed_selector_);
        const QSignalBlocker mini_block(mini_speed_selector_);
        set_replay_speed_value(current_speed);
    }
    apply_compact_size();
}

FloatingControlPanel::~FloatingControlPanel() {
    // QWidget's destructor closes the window, which moves the focus: a field
    // losing it reports its edit when this panel's members are already gone.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// ---- construction ------------------------------------------------------------------------

void FloatingControlPanel::initialize_account_metric_labels() {
    for (std::string_view name : ACCOUNT_FIGURE_NAMES) {
        QString initial = "0.00";
        if (name == "balance_value" || name == "equity_value" || name == "free_margin_value") initial = "10,000.00";
        if (name == "margin_level_value") initial = QString::fromUtf8("∞");
        auto* label = new QLabel(initial, this);
        label->setObjectName("MetricValue");
        label->setProperty("accountFigure", qs(name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->hide();
        account_figures_.emplace(std::string(name), label);
    }
    calculated_lots_value_ = new QLabel("0.01", this);
    calculated_lots_value_->setObjectName("MetricValue");
    calculated_lots_value_->hide();
}

QLabel* FloatingControlPanel::account_figure(std::string_view name) const {
    if (name == "pnl_value") name = "gross_pnl_value";
    const auto it = account_figures_.find(name);
    return it == account_figures_.end() ? nullptr : it->second;
}

QLabel* FloatingControlPanel::field_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("FieldLabel");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(label->sizeHint().width());
    label->setMinimumHeight(label->fontMetrics().height() + 4);
    return label;
}

QWidget* FloatingControlPanel::build_header() {
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    status_line_ = new QLabel(header_);
    status_line_->setStyleSheet(STATUS_LINE_STYLE);
    collapse_button_ = new QPushButton(QString::fromUtf8("▾"), header_);
    collapse_button_->setObjectName("PanelCollapseButton");
    collapse_button_->setAccessibleName("Collapse trading panel");
    collapse_button_->setToolTip("Collapse to the Mini Trading Panel");
    close_button_ = new QPushButton("X", header_);
    close_button_->setObjectName("PanelCloseButton");
    row->addWidget(status_line_, 1);
    row->addWidget(collapse_button_, 0, Qt::AlignRight | Qt::AlignTop);
    row->addWidget(close_button_, 0, Qt::AlignRight | Qt::AlignTop);
    header_->setCursor(Qt::SizeAllCursor);
    status_line_->setCursor(Qt::SizeAllCursor);
    collapse_button_->setCursor(Qt::ArrowCursor);
    close_button_->setCursor(Qt::ArrowCursor);
    header_->installEventFilter(this);
    status_line_->installEventFilter(this);
    connect(collapse_button_, &QPushButton::clicked, this,
            ui::guarded("FloatingControlPanel.toggle_collapsed", [this] { toggle_collapsed(); }));
    connect(close_button_, &QPushButton::clicked, this,
            ui::guarded("FloatingControlPanel.close_panel", [this] { close_panel(); }));
    return header_;
}

QFrame* FloatingControlPanel::build_separator() {
    auto* line = new QFrame(this);
    line->setObjectName("PanelSeparator");
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

void FloatingControlPanel::connect_action(QPushButton* button, const char* context,
                                          std::function<void()> ControlPanelActions::*action) {
    connect(button, &QPushButton::clicked, this, ui::guarded(context, [this, action] {
                if (const auto& call = actions_.*action) call();
            }));
}

QFrame* FloatingControlPanel::build_trading_section() {
    auto* section = new QFrame(this);
    section->setObjectName("TicketSection");
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 0);
    grid->setColumnStretch(3, 2);

    balance_input_ = new QDoubleSpinBox(section);
    balance_input_->setRange(1.0, 1000000000.0);
    balance_input_->setDecimals(2);
    balance_input_->setSingleStep(100.0);
    balance_input_->setValue(10000.0);
    balance_input_->setReadOnly(true);
    balance_input_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    balance_input_->setToolTip("Balance is set when a new simulation starts.");
    set_fixed_input_look(balance_input_);

    risk_percent_input_ = new tav::ui::DecimalSpinBox(section);
    risk_percent_input_->setRange(0.01, 100.0);
    risk_percent_input_->setDecimals(2);
    risk_percent_input_->setSingleStep(0.25);
    risk_percent_input_->setSuffix("%");
    risk_percent_input_->setValue(1.0);
    risk_percent_input_->setAccessibleName("Risk percent");
    set_fixed_input_look(risk_percent_input_);

    lot_size_input_ = new tav::ui::DecimalSpinBox(section);
    lot_size_input_->setRange(0.01, 100.0);
    lot_size_input_->setSingleStep(0.01);
    lot_size_input_->setDecimals(2);
    lot_size_input_->setValue(0.01);
    lot_size_input_->setReadOnly(true);
    lot_size_input_->setEnabled(false);
    lot_size_input_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    lot_size_input_->setAccessibleName("Volume lot size");
    set_fixed_input_look(lot_size_input_);

    quantity_label_ = field_label("Lots", section);
    quantity_label_->setToolTip("Lots express Forex position size; one standard lot uses the displayed contract size.");

    auto* segments = new QFrame(section);
    segments->setObjectName("SizingSegments");
    auto* segment_row = new QHBoxLayout(segments);
    segment_row->setContentsMargins(1, 1, 1, 1);
    segment_row->setSpacing(1);
    risk_radio_ = new QRadioButton("Risk %", segments);
    risk_radio_->setObjectName("SizingSegment");
    risk_radio_->setAccessibleName("Risk based position sizing");
    risk_radio_->setChecked(true);
    fixed_radio_ = new QRadioButton("Fixed Size", segments);
    fixed_radio_->setObjectName("SizingSegment");
    fixed_radio_->setAccessibleName("Fixed volume position sizing");
    sizing_group_ = new QButtonGroup(segments);
    sizing_group_->setExclusive(true);
    sizing_group_->addButton(risk_radio_);
    sizing_group_->addButton(fixed_radio_);
    // Each segment keeps room for its whole label: the grid narrows the inputs instead.
    for (QRadioButton* segment : {risk_radio_, fixed_radio_}) {
        segment->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        segment_row->addWidget(segment);
    }

    grid->addWidget(field_label("Balance", section), 0, 0);
    grid->addWidget(balance_input_, 0, 1);
    grid->addWidget(field_label("Risk %", section), 0, 2);
    grid->addWidget(risk_percent_input_, 0, 3);
    grid->addWidget(quantity_label_, 1, 0);
    grid->addWidget(lot_size_input_, 1, 1);
    grid->addWidget(segments, 1, 2, 1, 2);

    metric_block_ = new QFrame(section);
    metric_block_->setObjectName("RiskMetrics");
    auto* metrics = new QGridLayout(metric_block_);
    metrics->setContentsMargins(0, 2, 0, 2);
    metrics->setHorizontalSpacing(10);
    metrics->setVerticalSpacing(1);
    metrics->setColumnStretch(1, 1);
    metrics->setColumnMinimumWidth(0, 92);
    for (int row = 0; row < TRADING_PANEL_METRIC_ROWS; ++row) {
        auto* name = new QLabel(metric_block_);
        name->setObjectName("TicketMetricLabel");
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* value = new QLabel(metric_block_);
        value->setObjectName("TicketMetricValue");
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QLabel* label : {name, value}) {
            label->setMinimumHeight(17);
            label->setMaximumHeight(19);
            label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        }
        metrics->addWidget(name, row, 0);
        metrics->addWidget(value, row, 1);
        metric_labels_[static_cast<std::size_t>(row)] = {name, value};
    }
    grid->addWidget(metric_block_, 2, 0, 1, 4);

    auto* risk_block = new QFrame(section);
    risk_block->setObjectName("RiskMetrics");
    risk_block->setMinimumHeight(30);
    auto* risk_grid = new QGridLayout(risk_block);
    risk_grid->setContentsMargins(0, 0, 0, 0);
    risk_grid->setHorizontalSpacing(10);
    risk_grid->setVerticalSpacing(1);
    const std::array<const char*, 3> names{"Risk", "Reward", "R:R"};
    const std::array<const char*, 3> initial{"100.00", "0.00", ""};
    std::array<QLabel*, 3> values{};
    for (int column = 0; column < 3; ++column) {
        risk_grid->setColumnStretch(column, 1);
        QLabel* name = field_label(names[static_cast<std::size_t>(column)], risk_block);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* value = new QLabel(initial[static_cast<std::size_t>(column)], risk_block);
        value->setObjectName("MetricValue");
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setMinimumWidth(std::max(92, value->sizeHint().width()));
        value->setMinimumHeight(value->fontMetrics().height() + 4);
        risk_grid->addWidget(name, 0, column);
        risk_grid->addWidget(value, 1, column);
        values[static_cast<std::size_t>(column)] = value;
    }
    risk_value_ = values[0];
    reward_value_ = values[1];
    ratio_value_ = values[2];
    grid->addWidget(risk_block, 3, 0, 1, 4);

    auto* utility = new QHBoxLayout();
    utility->setSpacing(5);
    session_label_ = field_label(QString::fromUtf8("Session: —"), section);
    session_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Shortened to its room by update_trader_utilities, so it never pushes the spread out.
    session_label_->setMinimumWidth(session_label_->fontMetrics().horizontalAdvance(QString::fromUtf8("Session: …")));
    spread_label_ = field_label(QString::fromUtf8("Spread: —"), section);
    spread_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    utility->addWidget(session_label_, 2);
    utility->addWidget(spread_label_, 1);
    auto* timeframe_row = new QHBoxLayout();
    timeframe_row->setSpacing(3);
    timeframe_row->addWidget(field_label("TF", section));
    timeframe_selector_ = new QComboBox(section);
    for (std::string_view timeframe : TRADING_PANEL_TIMEFRAMES) timeframe_selector_->addItem(qs(timeframe));
    timeframe_selector_->setAccessibleName("Active chart timeframe");
    timeframe_selector_->setToolTip("Change the active chart timeframe");
    if (const int index = timeframe_selector_->findText(qs(initial_timeframe_)); index >= 0) {
        timeframe_selector_->setCurrentIndex(index);
    }
    timeframe_row->addWidget(timeframe_selector_);
    utility->addLayout(timeframe_row);
    grid->addLayout(utility, 4, 0, 1, 4);

    validation_message_ = field_label(QString(), section);
    validation_message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    validation_message_->setAccessibleName("Trade validation message");
    validation_message_->setWordWrap(true);
    validation_message_->setMinimumWidth(0);
    validation_message_->setMinimumHeight(16);
    validation_message_->setMaximumHeight(64);
    validation_message_->hide();
    grid->addWidget(validation_message_, 5, 0, 1, 4);

    buy_button_ = new QPushButton("BUY", section);
    buy_button_->setObjectName("BuyButton");
    buy_button_->setAccessibleName("Buy order");
    buy_button_->setToolTip("Open a Buy order after validation is ready.");
    sell_button_ = new QPushButton("SELL", section);
    sell_button_->setObjectName("SellButton");
    sell_button_->setAccessibleName("Sell order");
    sell_button_->setToolTip("Open a Sell order after validation is ready.");
    close_trade_button_ = new QPushButton("CLOSE", section);
    close_trade_button_->setObjectName("CloseButton");
    close_trade_button_->setAccessibleName("Close selected position");
    close_trade_button_->setToolTip("Close the active open position when one is selected.");
    grid->addWidget(buy_button_, 6, 0, 1, 2);
    grid->addWidget(sell_button_, 6, 2, 1, 2);
    grid->addWidget(close_trade_button_, 7, 0, 1, 4);
    connect_action(buy_button_, "FloatingControlPanel.open_buy_trade", &ControlPanelActions::open_buy_trade);
    connect_action(sell_button_, "FloatingControlPanel.open_sell_trade", &ControlPanelActions::open_sell_trade);
    connect_action(close_trade_button_, "FloatingControlPanel.close_open_trade", &ControlPanelActions::close_open_trade);

    connect(lot_size_input_, &QDoubleSpinBox::valueChanged, this,
            ui::guarded("FloatingControlPanel.draft_fixed_lots_changed", [this](double value) {
                if (actions_.draft_fixed_lots_changed) actions_.draft_fixed_lots_changed(value);
            }));
    connect(lot_size_input_, &QDoubleSpinBox::editingFinished, this,
            ui::guarded("FloatingControlPanel.draft_fixed_quantity_editing_finished", [this] {
                if (actions_.draft_fixed_quantity_editing_finished) actions_.draft_fixed_quantity_editing_finished();
            }));
    connect(risk_percent_input_, &QDoubleSpinBox::valueChanged, this,
            ui::guarded("FloatingControlPanel.draft_risk_percent_changed", [this](double value) {
                if (actions_.draft_risk_percent_changed) actions_.draft_risk_percent_changed(value);
            }));
    for (QRadioButton* radio : {risk_radio_, fixed_radio_}) {
        connect(radio, &QRadioButton::toggled, this,
                ui::guarded("FloatingControlPanel.sizing_mode_changed", [this](bool checked) {
                    if (actions_.sizing_mode_changed) actions_.sizing_mode_changed(checked);
                }));
    }
    connect(timeframe_selector_, &QComboBox::currentTextChanged, this,
            ui::guarded("FloatingControlPanel.change_timeframe", [this](const QString& text) {
                if (actions_.change_timeframe) actions_.change_timeframe(text.toStdString());
            }));
    return section;
}

QComboBox* FloatingControlPanel::build_speed_selector(QWidget* parent) {
    auto* selector = new QComboBox(parent);
    selector->setObjectName("PlaybackSpeedCombo");
    selector->setMaxVisibleItems(10);
    auto* view = new QListView(selector);
    view->setSpacing(0);
    view->setUniformItemSizes(true);
    selector->setView(view);
    for (replay::ReplaySpeedPreset preset : replay::REPLAY_SPEED_PRESETS) {
        if (replay::is_max(preset)) selector->insertSeparator(selector->count());
        selector->addItem(qs(replay::replay_speed_label(preset)), qs(replay::preset_value(preset)));
    }
    connect(selector, &QComboBox::currentTextChanged, this,
            ui::guarded("FloatingControlPanel.change_speed", [this](const QString& text) {
                if (actions_.change_speed) actions_.change_speed(text.toStdString());
            }));
    return selector;
}

QPushButton* FloatingControlPanel::replay_button(const QString& text, const QString& accessible,
                                                 const QString& tooltip, bool enabled, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName("ReplayControlButton");
    button->setAccessibleName(accessible);
    button->setToolTip(tooltip);
    button->setEnabled(enabled);
    return button;
}

QFrame* FloatingControlPanel::build_replay_section() {
    auto* section = new QFrame(this);
    section->setObjectName("TicketSection");
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(2);
    for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);

    QLabel* title = field_label("Replay Controls", section);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setAccessibleName("Replay controls section");
    replay_state_ = field_label("Ready | 0%", section);
    replay_state_->setAccessibleName("Replay state");
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(replay_state_, 0, 2, 1, 2);

    QLabel* speed_label = field_label("Speed", section);
    speed_label->setAccessibleName("Playback Speed label");
    speed_selector_ = build_speed_selector(section);
    speed_selector_->setAccessibleName("Playback Speed");
    speed_selector_->setToolTip("Playback Speed. Select how quickly replay publishes candles or ticks.");
    play_button_ = replay_button("Play", "Play Pause", "Play or pause replay. Shortcut: Space.", true, section);
    stop_button_ =
        replay_button("Stop", "Stop", "Stop replay playback. Uses the certified replay stop command.", true, section);
    grid->addWidget(speed_label, 1, 0);
    grid->addWidget(speed_selector_, 1, 1);
    grid->addWidget(play_button_, 1, 2);
    grid->addWidget(stop_button_, 1, 3);

    previous_button_ =
        replay_button("Prev", "Previous Candle", "Previous Candle. Shortcut: Left Arrow.", false, section);
    next_button_ = replay_button("Next", "Next Candle", "Replay navigation is initializing.", false, section);
    tick_next_button_ =
        replay_button("Tick +", "Next Tick", "Next Tick is available during tick replay.", false, section);
    grid->addWidget(previous_button_, 2, 0);
    grid->addWidget(next_button_, 2, 1, 1, 2);
    grid->addWidget(tick_next_button_, 2, 3);

    tick_previous_button_ = replay_button(
        QString::fromUtf8("Tick −"), "Previous Tick",
        "Previous Tick is a presentation placeholder until certified tick rewind is available.", false, section);
    session_button_ = replay_button("Session", "Jump to Session",
                                    "Jump to Session placeholder for future certified navigation.", false, section);
    mark_button_ = replay_button("Mark", "Bookmark Placeholder", "Bookmark placeholder for future replay navigation.",
                                 false, section);
    grid->addWidget(tick_previous_button_, 3, 0);
    grid->addWidget(session_button_, 3, 1, 1, 2);
    grid->addWidget(mark_button_, 3, 3);

    replay_progress_ = new QProgressBar(section);
    replay_progress_->setObjectName("ReplayProgress");
    replay_progress_->setAccessibleName("Replay progress");
    replay_progress_->setRange(0, 100);
    replay_progress_->setValue(0);
    replay_progress_->setTextVisible(false);
    grid->addWidget(replay_progress_, 4, 0, 1, 4);

    if (simulation_mode_ == "Prop Firm Challenge") {
        challenge_status_ = field_label("Challenge | CREATED", section);
        challenge_status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(challenge_status_, 5, 0, 1, 4);
    }

    connect_action(play_button_, "FloatingControlPanel.toggle_replay", &ControlPanelActions::toggle_replay);
    connect_action(stop_button_, "FloatingControlPanel.stop_replay", &ControlPanelActions::stop_replay);
    connect_action(previous_button_, "FloatingControlPanel.previous_bar", &ControlPanelActions::previous_bar);
    connect_action(next_button_, "FloatingControlPanel.next_bar", &ControlPanelActions::next_bar);
    connect_action(tick_next_button_, "FloatingControlPanel.next_tick", &ControlPanelActions::next_tick);
    return section;
}

QFrame* FloatingControlPanel::build_news_section() {
    auto* section = new QFrame(this);
    section->setObjectName("NewsSection");
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(3);
    next_high_impact_title_value_ = new QLabel("No High Impact News", section);
    next_high_impact_title_value_->setObjectName("MetricValue");
    // The event's title comes from a downloaded calendar: never read it as markup.
    next_high_impact_title_value_->setTextFormat(Qt::PlainText);
    next_high_impact_title_value_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The panel's width decides the line's, never the text's length: the text is fitted to it.
    next_high_impact_title_value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    next_high_impact_title_value_->installEventFilter(this);
    layout->addWidget(next_high_impact_title_value_);
    return section;
}

void FloatingControlPanel::set_news_notice(const QString& text, const QString& tail) {
    news_notice_text_ = text;
    news_notice_tail_ = text.endsWith(tail) ? tail : QString();
    fit_news_notice();
}

void FloatingControlPanel::fit_news_notice() {
    QLabel* line = next_high_impact_title_value_;
    line->ensurePolished();
    const QString& full = news_notice_text_;
    line->setText(full);
    line->setToolTip(QString());
    const int width = line->width();
    if (line->sizeHint().width() <= width) return;
    const QFontMetrics metrics = line->fontMetrics();
    // What the label adds around its text (margins, the alert look's padding and border).
    const int chrome = line->sizeHint().width() - metrics.horizontalAdvance(full);
    const QString tail = news_notice_tail_.isEmpty() ? QString() : QStringLiteral(" ") + news_notice_tail_;
    const QString head = full.left(full.size() - tail.size());
    const auto fitted = [&](int room) {
        const QString short_head = metrics.elidedText(head, Qt::ElideRight, room - metrics.horizontalAdvance(tail));
        // A head reduced to nothing or the ellipsis alone says nothing: then the whole text gives way.
        return short_head.size() > 1 ? short_head + tail : metrics.elidedText(full, Qt::ElideRight, room);
    };
    // Glyph bearings can make the hint a pixel or two wider than the advance: narrow until it fits.
    for (int room = width - chrome; room > 0; room -= 2) {
        line->setText(fitted(room));
        if (line->sizeHint().width() <= width) break;
    }
    line->setToolTip(full);
}

void FloatingControlPanel::set_news_alert_highlight(bool active) {
    if (next_high_impact_title_value_->property("newsAlert").toBool() == active) return;
    next_high_impact_title_value_->setProperty("newsAlert", active);
    next_high_impact_title_value_->style()->unpolish(next_high_impact_title_value_);
    next_high_impact_title_value_->style()->polish(next_high_impact_title_value_);
    fit_news_notice();
}

QFrame* FloatingControlPanel::build_mini_section() {
    auto* section = new QFrame(this);
    section->setObjectName("TicketSection");
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(4);
    for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);
    mini_buy_button_ = new QPushButton("BUY", section);
    mini_buy_button_->setObjectName("BuyButton");
    mini_sell_button_ = new QPushButton("SELL", section);
    mini_sell_button_->setObjectName("SellButton");
    mini_close_button_ = new QPushButton("CLOSE", section);
    mini_close_button_->setObjectName("CloseButton");
    grid->addWidget(mini_buy_button_, 0, 0);
    grid->addWidget(mini_sell_button_, 0, 1);
    grid->addWidget(mini_close_button_, 0, 2);
    grid->addWidget(new QLabel("Speed", section), 1, 0);
    mini_speed_selector_ = build_speed_selector(section);
    mini_speed_selector_->setAccessibleName("Mini playback speed");
    grid->addWidget(mini_speed_selector_, 1, 1);
    mini_play_button_ = new QPushButton("Play", section);
    mini_next_button_ = new QPushButton("Next", section);
    grid->addWidget(mini_play_button_, 1, 2);
    grid->addWidget(mini_next_button_, 1, 3);
    connect_action(mini_buy_button_, "FloatingControlPanel.mini_buy", &ControlPanelActions::open_buy_trade);
    connect_action(mini_sell_button_, "FloatingControlPanel.mini_sell", &ControlPanelActions::open_sell_trade);
    connect_action(mini_close_button_, "FloatingControlPanel.mini_close", &ControlPanelActions::close_open_trade);
    connect_action(mini_play_button_, "FloatingControlPanel.mini_play", &ControlPanelActions::toggle_replay);
    connect_action(mini_next_button_, "FloatingControlPanel.mini_next", &ControlPanelActions::next_bar);
    return section;
}

// ---- size, collapse, close, placement ----------------------------------------------------

QSize FloatingControlPanel::apply_compact_size() {
    if (layout() != nullptr) layout()->activate();
    const QSize size = compact_size();
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    if (owner_.compact_size_applied) owner_.compact_size_applied(size);
    return size;
}

QWidget* FloatingControlPanel::moving_window() { return window(); }

std::optional<QRect> FloatingControlPanel::screen_area(QPoint at) const {
    QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return screen->availableGeometry();
}

void FloatingControlPanel::set_collapsed(bool collapsed) {
    QWidget* mover = moving_window();
    const QPoint corner = mover->frameGeometry().topLeft();
    is_collapsed_ = collapsed;
    for (QWidget* widget : expanded_widgets_) widget->setVisible(!collapsed);
    mini_section_->setVisible(collapsed);
    close_button_->setVisible(!collapsed);
    if (collapsed) {
        collapse_button_->setText(QString::fromUtf8("▸"));
        collapse_button_->setAccessibleName("Expand trading panel");
        collapse_button_->setToolTip("Expand the Trading Panel");
    } else {
        collapse_button_->setText(QString::fromUtf8("▾"));
        collapse_button_->setAccessibleName("Collapse trading panel");
        collapse_button_->setToolTip("Collapse to the Mini Trading Panel");
    }
    const QSize size = apply_compact_size();
    std::optional<QRect> area;
    if (owner_.control_panel_movement_rect) area = owner_.control_panel_movement_rect();
    if (!area) area = screen_area(corner);
    if (!area) return;
    mover->move(ui::recoverable_floating_panel_position(corner, size, area));
}

void FloatingControlPanel::close_panel() {
    if (owner_.set_control_panel_visible) {
        owner_.set_control_panel_visible(false);
    } else {
        moving_window()->hide();
    }
}

bool FloatingControlPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == next_high_impact_title_value_ && event->type() == QEvent::Resize) {
        ui::run_guarded("FloatingControlPanel.fit_news_notice", [this] { fit_news_notice(); });
        return QFrame::eventFilter(watched, event);
    }
    if (watched != header_ && watched != status_line_) return QFrame::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return QFrame::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    bool consumed = false;
    ui::run_guarded("FloatingControlPanel.header_drag", [&] {
        if (watched == header_) {
            const QPoint at = mouse->position().toPoint();
            for (QPushButton* button : {close_button_, collapse_button_}) {
                if (button->isVisible() && button->geometry().adjusted(-4, -4, 4, 4).contains(at)) return;
            }
        }
        QWidget* mover = moving_window();
        const QPoint global = mouse->globalPosition().toPoint();
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            drag_position_ = global - mover->frameGeometry().topLeft();
            panel_drag_active_ = true;
            consumed = true;
        } else if (type == QEvent::MouseMove && panel_drag_active_) {
            const QPoint proposed = global - drag_position_;
            mover->move(ui::recoverable_floating_panel_position(proposed, mover->size(), screen_area(global)));
            consumed = true;
        } else if (type == QEvent::MouseButtonRelease && panel_drag_active_) {
            panel_drag_active_ = false;
            consumed = true;
        }
    });
    return consumed ? true : QFrame::eventFilter(watched, event);
}

// ---- replay controls ---------------------------------------------------------------------

void FloatingControlPanel::select_speed(QComboBox* selector, const std::string& value) {
    if (selector == nullptr) return;
    const int index = selector->findData(QString::fromStdString(value));
    if (index >= 0 && index != selector->currentIndex()) selector->setCurrentIndex(index);
}

void FloatingControlPanel::set_replay_speed_value(const replay::ReplaySpeedValue& speed) {
    std::string value;
    try {
        value = std::string(replay::preset_value(replay::replay_speed_preset(speed)));
    } catch (const std::exception&) {
        return;  // no row for it: the selection stays
    }
    select_speed(speed_selector_, value);
    select_speed(mini_speed_selector_, value);
}

void FloatingControlPanel::show_replay_speed(const replay::ReplaySpeedValue& speed) {
    const QSignalBlocker main_block(speed_selector_);
    const QSignalBlocker mini_block(mini_speed_selector_);
    set_replay_speed_value(speed);
}

void FloatingControlPanel::set_play_texts(bool playing) {
    for (QPushButton* button : {play_button_, mini_play_button_}) {
        button->setText(playing ? "Pause" : "Play");
        button->setAccessibleName(playing ? "Pause replay" : "Play replay");
    }
}

void FloatingControlPanel::set_replay_status(std::string_view status) {
    // Two heavy bars for pause: the fonts shipped with the system have no pause symbol.
    const std::string_view icon = status == "Playing" ? "▶" : (status == "Paused" ? "❚❚" : "■");
    status_line_->setText(qs("Trading | " + trading_panel_mode_label(simulation_mode_) + " | " + std::string(icon) +
                             " " + std::string(status)));
    set_play_texts(status == "Playing");
}

void FloatingControlPanel::update_navigation_buttons(bool resume_enabled, bool previous_enabled, bool next_enabled,
                                                     std::string_view next_tooltip) {
    play_button_->setEnabled(resume_enabled);
    mini_play_button_->setEnabled(resume_enabled);
    previous_button_->setEnabled(previous_enabled);
    previous_button_->setToolTip(previous_enabled ? QString("Previous Candle. Shortcut: Left Arrow.")
                                                  : qs(PREVIOUS_BAR_UNAVAILABLE_TOOLTIP));
    for (QPushButton* button : {next_button_, mini_next_button_}) {
        button->setEnabled(next_enabled);
        button->setToolTip(qs(next_tooltip));
    }
    const bool tick_mode = owner_.tick_replay_active && owner_.tick_replay_active();
    const bool tick_next = next_enabled && tick_mode;
    tick_next_button_->setEnabled(tick_next);
    tick_next_button_->setToolTip(tick_next ? QString("Next Tick advances the certified tick replay engine.")
                                            : QString("Next Tick is available when tick replay is paused and active."));
    tick_previous_button_->setEnabled(false);
}

void FloatingControlPanel::update_playback_summary(std::string_view status, std::string_view /*replay_time*/,
                                                   std::string_view /*speed*/, std::string_view progress,
                                                   std::string_view /*session_status*/, std::string_view /*mode*/) {
    replay_state_->setText(qs(std::string(status) + " | " + std::string(progress)));
    replay_progress_->setValue(trading_panel_progress_value(progress));
}

void FloatingControlPanel::update_challenge_session(const core::Json& session) {
    if (challenge_status_ == nullptr) return;
    auto text_of = [&session](const char* key) -> std::string {
        if (!session.is_object() || !session.contains(key)) return {};
        const auto& value = session.at(key);
        return value.is_string() ? value.get<std::string>() : value.dump();
    };
    challenge_status_->setText(qs("Challenge | " + text_of("challenge_name") + " | " + text_of("status")));
}

void FloatingControlPanel::update_trader_utilities(std::string_view session, std::string_view spread) {
    const std::string dash = "—";
    // The spread is shown whole (a tick spread of "0.00002" was cut to "0.00");
    // the session name gives way, shortened with "…" and whole in its tooltip.
    spread_label_->setText(qs("Spread: " + (spread.empty() ? dash : std::string(spread))));
    spread_label_->setMinimumWidth(spread_label_->sizeHint().width());
    if (QLayout* row = spread_label_->parentWidget() != nullptr ? spread_label_->parentWidget()->layout() : nullptr) {
        row->activate();
    }
    const QString whole = qs("Session: " + (session.empty() ? dash : std::string(session)));
    const int room = session_label_->contentsRect().width();
    session_label_->setText(session_label_->fontMetrics().horizontalAdvance(whole) <= room
                                ? whole
                                : session_label_->fontMetrics().elidedText(whole, Qt::ElideRight, room));
    session_label_->setToolTip(whole);
    mini_close_button_->setEnabled(close_trade_button_->isEnabled());
    mini_close_button_->setHidden(close_trade_button_->isHidden());
}

void FloatingControlPanel::set_timeframe_value(std::string_view timeframe) {
    const int index = timeframe_selector_->findText(qs(timeframe));
    if (index < 0 || index == timeframe_selector_->currentIndex()) return;
    const QSignalBlocker block(timeframe_selector_);
    timeframe_selector_->setCurrentIndex(index);
}

// ---- the ticket ----------------------------------------------------------------------------

void FloatingControlPanel::show_account_figures(const AccountPanelFigures& figures) {
    const std::array<std::pair<std::string_view, const std::string*>, 11> texts{{
        {"balance_value", &figures.balance_value},
        {"equity_value", &figures.equity_value},
        {"gross_pnl_value", &figures.gross_pnl_value},
        {"execution_costs_value", &figures.execution_costs_value},
        {"commission_cost_value", &figures.commission_cost_value},
        {"swap_cost_value", &figures.swap_cost_value},
        {"net_pnl_value", &figures.net_pnl_value},
        {"closed_pnl_value", &figures.closed_pnl_value},
        {"used_margin_value", &figures.used_margin_value},
        {"free_margin_value", &figures.free_margin_value},
        {"margin_level_value", &figures.margin_level_value},
    }};
    for (const auto& [name, text] : texts) {
        if (QLabel* label = account_figure(name)) label->setText(QString::fromStdString(*text));
    }
    next_high_impact_title_value_->setStyleSheet(
        figures.news_style.empty() ? QString() : QString("color: %1;").arg(QString::fromStdString(figures.news_style)));
    if (!figures.news_notice.empty()) {
        set_news_notice(QString::fromStdString(figures.news_notice), QString::fromStdString(figures.news_notice_tail));
    }
    set_news_alert_highlight(figures.news_alert_active);
    const QSignalBlocker block(balance_input_);
    balance_input_->setValue(figures.balance_input);
}

void FloatingControlPanel::set_trade_ui_projection(const instruments::TradeUiProjection& projection) {
    trade_ui_projection_ = projection;
    const QString tooltip = QString::fromStdString(projection.quantity_tooltip);
    quantity_label_->setText(QString::fromStdString(projection.quantity_label));
    quantity_label_->setToolTip(tooltip);
    quantity_label_->setMinimumWidth(quantity_label_->sizeHint().width());
    lot_size_input_->setToolTip(tooltip);
    balance_input_->setPrefix(QString::fromStdString(projection.account_currency) + " ");
    {
        const QSignalBlocker block(lot_size_input_);
        lot_size_input_->setDecimals(std::max(1, projection.quantity_precision + 1));
        const double maximum = projection.quantity_maximum > 0.0 ? projection.quantity_maximum : 1000000000.0;
        lot_size_input_->setRange(projection.quantity_minimum, std::max(maximum, projection.quantity_minimum));
        if (projection.quantity_step > 0.0) lot_size_input_->setSingleStep(projection.quantity_step);
        if (lot_size_input_->value() < projection.quantity_minimum) lot_size_input_->setValue(projection.quantity_minimum);
    }
    int visible = 0;
    for (int row = 0; row < TRADING_PANEL_METRIC_ROWS; ++row) {
        auto [name, value] = metric_labels_[static_cast<std::size_t>(row)];
        if (static_cast<std::size_t>(row) < projection.metrics.size()) {
            const auto& metric = projection.metrics[static_cast<std::size_t>(row)];
            name->setText(QString::fromStdString(metric.label));
            value->setText(QString::fromStdString(metric.value));
            name->setToolTip(QString::fromStdString(metric.tooltip));
            value->setToolTip(QString::fromStdString(metric.tooltip));
            name->show();
            value->show();
            ++visible;
        } else {
            name->hide();
            value->hide();
        }
    }
    const int height = std::max(22, 18 * std::min(visible, TRADING_PANEL_METRIC_ROWS) + 4);
    metric_block_->setFixedHeight(height);
}

void FloatingControlPanel::block_sizing_signals(bool blocked) {
    for (QObject* object : std::initializer_list<QObject*>{risk_radio_, fixed_radio_, lot_size_input_,
                                                           risk_percent_input_, balance_input_}) {
        object->blockSignals(blocked);
    }
}

bool FloatingControlPanel::risk_sizing_checked() const { return risk_radio_->isChecked(); }

void FloatingControlPanel::set_risk_sizing_checked(bool risk) { (risk ? risk_radio_ : fixed_radio_)->setChecked(true); }

void FloatingControlPanel::set_risk_sizing_enabled(bool enabled) { risk_radio_->setEnabled(enabled); }

void FloatingControlPanel::set_balance_value(double balance) { balance_input_->setValue(balance); }

double FloatingControlPanel::risk_percent_value() const { return risk_percent_input_->value(); }

void FloatingControlPanel::set_risk_percent_value(double percent) { show_value(*risk_percent_input_, percent); }

double FloatingControlPanel::lot_size_value() const { return lot_size_input_->value(); }

void FloatingControlPanel::set_lot_size_value(double value) { show_value(*lot_size_input_, value); }

bool FloatingControlPanel::lot_size_has_focus() const { return lot_size_input_->hasFocus(); }

void FloatingControlPanel::apply_sizing_controls(bool risk_sizing, double minimum) {
    {
        // Only changes are written: each write reformats the text under a typing user.
        const QSignalBlocker block(lot_size_input_);
        const QString special = risk_sizing ? QString::fromUtf8("—") : QString();
        const double lower = risk_sizing ? 0.0 : minimum;
        if (risk_sizing && lot_size_input_->minimum() != lower) lot_size_input_->setMinimum(lower);
        if (lot_size_input_->specialValueText() != special) lot_size_input_->setSpecialValueText(special);
        if (!risk_sizing && lot_size_input_->minimum() != lower) lot_size_input_->setMinimum(lower);
    }
    lot_size_input_->setEnabled(!risk_sizing);
    lot_size_input_->setReadOnly(risk_sizing);
    lot_size_input_->setButtonSymbols(risk_sizing ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    risk_percent_input_->setEnabled(risk_sizing);
}

void FloatingControlPanel::show_risk_metrics(const std::string& risk, const std::string& reward,
                                             const std::string& ratio) {
    risk_value_->setText(QString::fromStdString(risk));
    reward_value_->setText(QString::fromStdString(reward));
    ratio_value_->setText(QString::fromStdString(ratio));
}

void FloatingControlPanel::set_calculated_lots_text(const std::string& text) {
    calculated_lots_value_->setText(QString::fromStdString(text));
}

void FloatingControlPanel::set_trade_creation_enabled(bool enabled, const std::string& tooltip) {
    for (QPushButton* button : {buy_button_, sell_button_}) {
        button->setEnabled(enabled);
        button->setToolTip(QString::fromStdString(tooltip));
    }
}

void FloatingControlPanel::update_trade_validation_message(const std::string& message) {
    const QString text = QString::fromStdString(message).trimmed();
    if (validation_message_->text() != text) {
        validation_message_->setText(text);
        validation_message_->setToolTip(text);
    }
    validation_message_->setVisible(!text.isEmpty());
}

}  // namespace tav::trading_ui
