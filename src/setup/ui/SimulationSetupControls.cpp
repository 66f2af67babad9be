// setup/ui/SimulationSetupControls.cpp
// Builds the setup window's controls, lays out its settings tabs and wires
// each control to what it changes.
#include "setup/ui/SimulationSetupWindow.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/DateTimePartSelection.hpp"
#include "ui/DecimalSpinBox.hpp"
#include "ui/wheel_scrolling.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {

namespace {

constexpr const char* NO_DATASET_SELECTED = "No dataset selected";
constexpr const char* NO_DATA_LOADED = "No data loaded";
constexpr const char* NO_DOWNLOADED_DATA_LOADED = "No downloaded data loaded";

using tav::ui::qs;

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("SectionLabel"));
    return label;
}

QLabel* wrapping_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QDoubleSpinBox* decimal_input(double minimum, double maximum, int decimals, double step, double value,
                              const QString& suffix = {}) {
    auto* input = new tav::ui::DecimalSpinBox;
    input->setRange(minimum, maximum);
    input->setDecimals(decimals);
    input->setSingleStep(step);
    input->setValue(value);
    input->setSuffix(suffix);
    return input;
}

QComboBox* combo_of(std::initializer_list<const char*> entries) {
    auto* combo = new QComboBox;
    for (const char* entry : entries) {
        combo->addItem(QString::fromUtf8(entry));
    }
    return combo;
}

//! A card: a frame headed by its title with the standard card spacing.
QFrame* card(const QString& title, QVBoxLayout** body) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("SetupCard"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 11, 16, 13);
    layout->setSpacing(6);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(heading);
    *body = layout;
    return frame;
}

//! A tab page in a vertical scroll area that never scrolls sideways.
QScrollArea* tab_page(QWidget* content) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("SetupPageScrollArea"));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    content->setObjectName(QStringLiteral("SetupPage"));
    area->setWidget(content);
    ui::leave_wheel_to_page_unless_focused(*content);
    return area;
}

QPushButton* browse_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("BrowseDataButton"));
    return button;
}

// The top-aligned column a settings tab lays its cards in.
QVBoxLayout* tab_column(QWidget* page, int spacing) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

QWidget* row_of(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    return row;
}

}  // namespace

template <class Sender, class Signal, class Body>
void SimulationSetupWindow::connect_command(Sender* sender, Signal signal, const QString& action, Body body) {
    connect(sender, signal, this, [this, action, body = std::move(body)]() mutable { run_command(action, body); });
}

// --- Controls --------------------------------------------------------------------

void SimulationSetupWindow::create_controls() {
    // Value holders that no page shows.
    data_source_combo = combo_of({"Downloaded Data"});
    data_source_combo->setParent(this);
    data_source_combo->hide();
    replay_speed_input = new QSpinBox(this);
    replay_speed_input->setRange(1, 100);
    replay_speed_input->setValue(1);
    replay_speed_input->hide();

    replay_mode_combo = combo_of({"Candle Replay", "Tick Replay"});
    library_dataset_combo = new QComboBox;
    dataset_type_value = wrapping_label(QString::fromLatin1(NO_DATASET_SELECTED));
    symbol_value = wrapping_label(QString::fromLatin1(NO_DATA_LOADED));
    available_range_value = wrapping_label(QString::fromLatin1(NO_DOWNLOADED_DATA_LOADED));
    timeframe_combo = combo_of({"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"});
    btn_load_library_data = browse_button(QStringLiteral("Load Selected Data"));
    btn_load_library_data->setEnabled(false);
    btn_open_historical_data = browse_button(QStringLiteral("Open Historical Data"));
    no_downloaded_data_label = wrapping_label(QStringLiteral("No downloaded data found."));
    no_downloaded_data_label->hide();

    mode_combo = combo_of({"Training Mode", "Realistic Mode", PROP_FIRM_MODE});
    challenge_selector = new QComboBox;
    challenge_selector->setMinimumWidth(180);
    configure_challenge_button = new QPushButton(QStringLiteral("Configure Challenge..."));
    start_date_edit = new QDateEdit;
    end_date_edit = new QDateEdit;
    for (QDateEdit* edit : {start_date_edit, end_date_edit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        edit->setEnabled(false);
        tav::ui::take_typed_parts(*edit);
    }

    show_news_markers_checkbox = new QCheckBox(QStringLiteral("Show News Markers"));
    show_high_impact_checkbox = new QCheckBox(QStringLiteral("Show High"));
    show_medium_impact_checkbox = new QCheckBox(QStringLiteral("Show Medium"));
    show_low_impact_checkbox = new QCheckBox(QStringLiteral("Show Low"));
    show_holidays_checkbox = new QCheckBox(QStringLiteral("Show Holidays"));
    enable_news_notifications_checkbox = new QCheckBox(QStringLiteral("Enable Notifications"));
    news_notification_impact_combo = combo_of({"High Impact Only", "High + Medium", "All Impacts"});
    news_notification_impact_combo->setCurrentIndex(1);
    enable_news_countdown_checkbox = new QCheckBox(QStringLiteral("Countdown Alerts"));
    enable_news_release_alerts_checkbox = new QCheckBox(QStringLiteral("Release Alerts"));
    countdown_15m_checkbox = new QCheckBox(QStringLiteral("15m"));
    countdown_10m_checkbox = new QCheckBox(QStringLiteral("10m"));
    countdown_5m_checkbox = new QCheckBox(QStringLiteral("5m"));
    countdown_1m_checkbox = new QCheckBox(QStringLiteral("1m"));
    countdown_30s_checkbox = new QCheckBox(QStringLiteral("30s"));
    for (QCheckBox* box : {show_news_markers_checkbox, show_high_impact_checkbox, show_medium_impact_checkbox,
                           show_low_impact_checkbox, show_holidays_checkbox, enable_news_notifications_checkbox,
                           enable_news_countdown_checkbox, enable_news_release_alerts_checkbox, countdown_15m_checkbox,
                           countdown_10m_checkbox, countdown_5m_checkbox, countdown_1m_checkbox,
                           countdown_30s_checkbox}) {
        box->setChecked(true);
    }
    news_notification_duration_input = new QSpinBox;
    news_notification_duration_input->setRange(2, 60);
    news_notification_duration_input->setSuffix(QStringLiteral(" sec"));
    news_notification_duration_input->setValue(8);
    news_notification_position_combo = combo_of({"Bottom Right", "Top Right", "Bottom Left", "Top Left"});
    news_notification_sound_checkbox = new QCheckBox(QStringLiteral("Sound Enabled"));
    news_notification_history_size_input = new QSpinBox;
    news_notification_history_size_input->setRange(0, 1000);
    news_notification_history_size_input->setValue(100);
    clear_news_notification_history_button = new QPushButton(QStringLiteral("Clear History"));
    clear_news_notification_history_button->setMinimumHeight(30);

    initial_balance_input = decimal_input(1.0, 1000000000.0, 2, 100.0, 10000.0);
    currency_combo = combo_of({"USD", "INR", "EUR", "GBP", "JPY", "AUD", "CAD", "CHF", "NZD"});
    leverage_input = new QComboBox;
    for (const int leverage : services_.supported_leverages()) {
        leverage_input->addItem(QStringLiteral("1:%1").arg(leverage), leverage);
    }
    margin_call_level_input = decimal_input(0.0, 100000.0, 2, 5.0, 100.0, QStringLiteral("%"));
    stop_out_level_input = decimal_input(0.0, 100000.0, 2, 5.0, 50.0, QStringLiteral("%"));
    prop_firm_account_note = wrapping_label(QString::fromUtf8(PROP_FIRM_NOTE));
    prop_firm_account_note->hide();
    spread_variable_radio = new QRadioButton(QStringLiteral("Variable"));
    spread_fixed_radio = new QRadioButton(QStringLiteral("Fixed"));
    spread_zero_radio = new QRadioButton(QStringLiteral("Zero"));
    spread_group_ = new QButtonGroup(this);
    spread_group_->setExclusive(true);
    for (QRadioButton* radio : {spread_variable_radio, spread_fixed_radio, spread_zero_radio}) {
        spread_group_->addButton(radio);
    }
    spread_variable_radio->setChecked(true);
    spread_input = decimal_input(0.0, 1000.0, 1, 0.1, 0.0);
    spread_input->setMinimumWidth(120);
    enable_commission_checkbox = new QCheckBox(QStringLiteral("Enable Commission"));
    commission_type_combo = combo_of({"Per Lot", "Fixed Per Trade", "Percentage"});
    commission_input = decimal_input(0.0, 1000.0, 2, 1.0, 0.0);
    enable_slippage_checkbox = new QCheckBox(QStringLiteral("Enable Slippage"));
    slippage_mode_combo = combo_of({"Fixed", "Random"});
    slippage_input = decimal_input(0.0, 1000.0, 1, 0.1, 0.0);
    enable_swap_checkbox = new QCheckBox(QStringLiteral("Enable Swap"));
    long_swap_input = decimal_input(-100000.0, 100000.0, 2, 0.25, 0.0, QStringLiteral(" USD / Lot / Night"));
    short_swap_input = decimal_input(-100000.0, 100000.0, 2, 0.25, 0.0, QStringLiteral(" USD / Lot / Night"));
    timezone_combo = combo_of({"UTC", "Europe/London", "America/New_York", "Asia/Tokyo", "Asia/Calcutta"});
    timezone_combo->setEditable(true);
    enable_news_checkbox = new QCheckBox(QStringLiteral("Enable Economic News"));
    news_status_value = new QLabel(QStringLiteral("Not Checked"));
    news_coverage_value = new QLabel(QStringLiteral("Unknown"));
    news_last_updated_value = new QLabel(QStringLiteral("Unknown"));
    btn_news_manager = browse_button(QStringLiteral("Manage News..."));
    btn_news_manager->setMinimumHeight(40);
    btn_news_alerts = browse_button(QStringLiteral("News Alerts..."));
    btn_news_alerts->setToolTip(QStringLiteral("Chart markers and notifications of economic news"));

    btn_browse_csv = browse_button(QStringLiteral("Load Local Data"));
    csv_path_value = wrapping_label(qs(setup::NO_CSV_SELECTED_LABEL));
    download_progress = new QProgressBar;
    download_progress->setObjectName(QStringLiteral("DownloadProgress"));
    download_progress->setRange(0, 100);
    download_progress->setTextVisible(true);
    download_progress->hide();
    btn_start_simulation = new QPushButton(QStringLiteral("Start Simulation"));
    btn_start_simulation->setObjectName(QStringLiteral("StartSimulationButton"));
    btn_start_simulation->setMinimumHeight(46);
    btn_start_simulation->setEnabled(false);
}

QWidget* SimulationSetupWindow::build_form() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("SetupContent"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("SetupContent"));
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Replay Setup"));
    title->setObjectName(QStringLiteral("SetupHeaderTitle"));
    auto* description = wrapping_label(QStringLiteral("Configure a replay session using already downloaded market "
                                                      "data."));
    description->setObjectName(QStringLiteral("SetupHeaderDescription"));
    header_layout->addWidget(title);
    header_layout->addWidget(description);
    layout->addWidget(header);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("SetupTabs"));
    tabs_->addTab(tab_page(build_data_tab()), QStringLiteral("Data"));
    tabs_->addTab(tab_page(build_replay_tab()), QStringLiteral("Replay"));
    tabs_->addTab(tab_page(build_trading_tab()), QStringLiteral("Trading"));
    tabs_->addTab(tab_page(build_account_tab()), QStringLiteral("Account"));
    layout->addWidget(tabs_, 1);

    // 5. The footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    footer->addStretch(1);
    footer->addWidget(btn_start_simulation);
    layout->addLayout(footer);
    return form;
}

QWidget* SimulationSetupWindow::build_data_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = tab_column(page, 12);
    QVBoxLayout* body = nullptr;
    layout->addWidget(card(QStringLiteral("Downloaded Dataset"), &body));
    body->addWidget(caption(QStringLiteral("SIMULATION MODE")));
    body->addWidget(replay_mode_combo);
    body->addWidget(caption(QStringLiteral("SELECT DATASET")));
    body->addWidget(library_dataset_combo);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    grid->addWidget(caption(QStringLiteral("DATASET TYPE")), 0, 0);
    grid->addWidget(dataset_type_value, 1, 0);
    grid->addWidget(caption(QStringLiteral("SYMBOL")), 0, 1);
    grid->addWidget(symbol_value, 1, 1);
    grid->addWidget(caption(QStringLiteral("AVAILABLE DATE RANGE")), 2, 0);
    grid->addWidget(available_range_value, 3, 0);
    grid->addWidget(caption(QStringLiteral("TIMEFRAME")), 2, 1);
    grid->addWidget(timeframe_combo, 3, 1);
    body->addLayout(grid);
    body->addWidget(btn_load_library_data);
    body->addWidget(no_downloaded_data_label);
    body->addWidget(btn_open_historical_data);
    return page;
}

QWidget* SimulationSetupWindow::build_replay_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = tab_column(page, 10);
    QVBoxLayout* body = nullptr;
    layout->addWidget(card(QStringLiteral("Replay Configuration"), &body));
    body->addWidget(caption(QStringLiteral("MODE")));
    body->addWidget(mode_combo);
    challenge_caption_ = caption(QStringLiteral("CHALLENGE"));
    body->addWidget(challenge_caption_);
    challenge_row_ = new QWidget;
    auto* row = new QHBoxLayout(challenge_row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(challenge_selector, 1);
    row->addWidget(configure_challenge_button);
    body->addWidget(challenge_row_);
    // The zone control itself is lent to the account step.
    body->addWidget(caption(QStringLiteral("START DATE")));
    body->addWidget(start_date_edit);
    body->addWidget(caption(QStringLiteral("END DATE")));
    body->addWidget(end_date_edit);
    return page;
}

QWidget* SimulationSetupWindow::build_trading_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = tab_column(page, 10);
    QVBoxLayout* body = nullptr;
    layout->addWidget(card(QStringLiteral("Execution"), &body));
    body->addWidget(wrapping_label(QStringLiteral("Spread, commission and slippage are set on the Account Settings "
                                                  "step of the wizard.")));
    return page;
}

QWidget* SimulationSetupWindow::build_account_tab() {
    auto* page = new QWidget;
    QVBoxLayout* layout = tab_column(page, 10);
    auto* news_title = new QLabel(QStringLiteral("News"));
    news_title->setObjectName(QStringLiteral("PageTitle"));
    layout->addWidget(news_title);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("NewsSetupPanel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setSpacing(8);
    grid->setColumnMinimumWidth(0, 118);
    grid->setColumnMinimumWidth(1, 10);
    grid->setColumnStretch(2, 1);
    int row = 0;
    auto add_row = [&](const QString& name, QWidget* value, bool option) {
        auto* label = new QLabel(name);
        label->setObjectName(QStringLiteral("NewsPropertyLabel"));
        auto* colon = new QLabel(QStringLiteral(":"));
        colon->setObjectName(QStringLiteral("NewsPropertySeparator"));
        colon->setAlignment(Qt::AlignCenter);
        value->setObjectName(value->objectName().isEmpty() ? QStringLiteral("NewsPropertyValue") : value->objectName());
        grid->addWidget(label, row, 0);
        grid->addWidget(colon, row, 1);
        grid->addWidget(value, row, 2);
        ++row;
        if (option) {
            news_options_.insert(news_options_.end(), {label, colon, value});
        }
    };
    auto add_title = [&](const QString& text) {
        auto* heading = caption(text);
        grid->addWidget(heading, row++, 0, 1, 3);
        return heading;
    };
    add_title(QStringLiteral("Chart Markers"));
    add_row(QStringLiteral("Visibility"), show_news_markers_checkbox, true);
    add_row(QStringLiteral("Impacts"),
            row_of({show_high_impact_checkbox, show_medium_impact_checkbox, show_low_impact_checkbox,
                    show_holidays_checkbox},
                   12),
            true);
    add_title(QStringLiteral("Notifications"));
    add_row(QStringLiteral("Enabled"), enable_news_notifications_checkbox, true);
    add_row(QStringLiteral("Impacts"), news_notification_impact_combo, true);
    add_row(QStringLiteral("Countdown"), enable_news_countdown_checkbox, true);
    add_row(QStringLiteral("Thresholds"),
            row_of({countdown_15m_checkbox, countdown_10m_checkbox, countdown_5m_checkbox, countdown_1m_checkbox,
                    countdown_30s_checkbox},
                   12),
            true);
    add_row(QStringLiteral("Release"), enable_news_release_alerts_checkbox, true);
    add_row(QStringLiteral("Duration"), news_notification_duration_input, true);
    add_row(QStringLiteral("Position"), news_notification_position_combo, true);
    add_row(QStringLiteral("Sound"), news_notification_sound_checkbox, true);
    add_row(QStringLiteral("History Size"), news_notification_history_size_input, true);
    grid->addWidget(clear_news_notification_history_button, row, 0, 1, 2, Qt::AlignLeft);
    news_options_.push_back(clear_news_notification_history_button);
    layout->addWidget(panel);
    news_alerts_panel_ = panel;
    news_alerts_home_ = layout;
    return page;
}

void SimulationSetupWindow::connect_controls() {
    connect_command(wizard_, &ReplaySetupWizard::next_requested, QStringLiteral("Continue replay setup"),
                    [this] { show_legacy_setup_after_market(); });
    connect_command(wizard_, &ReplaySetupWizard::launch_requested, QStringLiteral("Launch Replay"),
                    [this] { launch_replay_from_wizard(); });
    connect_command(btn_load_library_data, &QPushButton::clicked, QStringLiteral("Load Selected Data"),
                    [this] { load_selected_library_data(); });
    connect_command(btn_open_historical_data, &QPushButton::clicked, QStringLiteral("Open Historical Data"),
                    [this] { open_historical_data(); });
    connect_command(btn_news_manager, &QPushButton::clicked, QStringLiteral("Manage News"),
                    [this] { open_news_manager(); });
    connect_command(btn_news_alerts, &QPushButton::clicked, QStringLiteral("News Alerts"),
                    [this] { open_news_alerts(); });
    connect_command(btn_start_simulation, &QPushButton::clicked, QStringLiteral("Start Simulation"),
                    [this] { start_simulation(); });
    connect_command(btn_browse_csv, &QPushButton::clicked, QStringLiteral("Load Local Data"), [this] { browse_csv(); });
    connect_command(timeframe_combo, &QComboBox::currentTextChanged, QStringLiteral("Change timeframe"),
                    [this] { services_.set_timeframe(timeframe_combo->currentText().toStdString()); });
    connect_command(replay_mode_combo, &QComboBox::currentTextChanged, QStringLiteral("Change simulation mode"),
                    [this] { replay_type_changed(); });
    connect_command(library_dataset_combo, &QComboBox::currentIndexChanged, QStringLiteral("Choose dataset"),
                    [this] { dataset_selection_changed(); });
    connect_command(leverage_input, &QComboBox::currentIndexChanged, QStringLiteral("Change leverage"),
                    [this] { leverage_picked(); });
    connect_command(mode_combo, &QComboBox::currentTextChanged, QStringLiteral("Change mode"),
                    [this] { mode_changed(); });
    connect_command(challenge_selector, &QComboBox::currentIndexChanged, QStringLiteral("Choose challenge"),
                    [this] { challenge_picked(); });
    connect_command(configure_challenge_button, &QPushButton::clicked, QStringLiteral("Configure Challenge"),
                    [this] { open_challenge_configuration(); });
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(spread_fixed_radio),
                                    static_cast<QAbstractButton*>(enable_commission_checkbox),
                                    static_cast<QAbstractButton*>(enable_slippage_checkbox),
                                    static_cast<QAbstractButton*>(enable_swap_checkbox)}) {
        connect(button, &QAbstractButton::toggled, this, [this] { update_switch_visibility(); });
    }
    connect_command(enable_news_checkbox, &QCheckBox::toggled, QStringLiteral("Enable Economic News"),
                    [this] { news_enabled_changed(); });
    for (QCheckBox* box : {enable_news_notifications_checkbox, enable_news_countdown_checkbox,
                           enable_news_release_alerts_checkbox, countdown_15m_checkbox, countdown_10m_checkbox,
                           countdown_5m_checkbox, countdown_1m_checkbox, countdown_30s_checkbox,
                           news_notification_sound_checkbox}) {
        connect_command(box, &QCheckBox::toggled, QStringLiteral("Change news notifications"),
                        [this] { reconfigure_news_notifications(); });
    }
    connect_command(news_notification_impact_combo, &QComboBox::currentIndexChanged,
                    QStringLiteral("Change news notifications"), [this] { reconfigure_news_notifications(); });
    connect_command(news_notification_position_combo, &QComboBox::currentIndexChanged,
                    QStringLiteral("Change news notifications"), [this] { reconfigure_news_notifications(); });
    for (QSpinBox* input : {news_notification_duration_input, news_notification_history_size_input}) {
        connect_command(input, &QSpinBox::valueChanged, QStringLiteral("Change news notifications"),
                        [this] { reconfigure_news_notifications(); });
    }
    for (QCheckBox* box : {show_news_markers_checkbox, show_high_impact_checkbox, show_medium_impact_checkbox,
                           show_low_impact_checkbox, show_holidays_checkbox}) {
        connect_command(box, &QCheckBox::toggled, QStringLiteral("Change news markers"),
                        [this] { services_.refresh_news_markers(news_config()); });
    }
    connect_command(clear_news_notification_history_button, &QPushButton::clicked, QStringLiteral("Clear History"),
                    [this] { services_.clear_news_notification_history(); });
}

// --- Account step host ----------------------------------------------------------

AccountStepControls SimulationSetupWindow::account_step_controls() {
    AccountStepControls controls;
    controls.initial_balance = initial_balance_input;
    controls.currency = currency_combo;
    controls.leverage = leverage_input;
    controls.margin_call_level = margin_call_level_input;
    controls.stop_out_level = stop_out_level_input;
    controls.prop_firm_note = prop_firm_account_note;
    controls.spread_variable = spread_variable_radio;
    controls.spread_fixed = spread_fixed_radio;
    controls.spread_zero = spread_zero_radio;
    controls.fixed_spread = spread_input;
    controls.enable_commission = enable_commission_checkbox;
    controls.commission_type = commission_type_combo;
    controls.commission_amount = commission_input;
    controls.enable_slippage = enable_slippage_checkbox;
    controls.slippage_mode = slippage_mode_combo;
    controls.slippage_value = slippage_input;
    controls.enable_swap = enable_swap_checkbox;
    controls.long_swap = long_swap_input;
    controls.short_swap = short_swap_input;
    controls.timezone = timezone_combo;
    controls.enable_news = enable_news_checkbox;
    controls.news_status = news_status_value;
    controls.news_coverage = news_coverage_value;
    controls.news_last_updated = news_last_updated_value;
    controls.news_manager = btn_news_manager;
    controls.news_alerts = btn_news_alerts;
    controls.show_news_markers = show_news_markers_checkbox;
    controls.mode = mode_combo;
    controls.challenge = challenge_selector;
    return controls;
}

void SimulationSetupWindow::account_step_captions_ready(const AccountStepCaptions& captions) { captions_ = captions; }

bool SimulationSetupWindow::account_step_leverage_supported(int leverage) const {
    const std::vector<int> supported = services_.supported_leverages();
    return std::find(supported.begin(), supported.end(), leverage) != supported.end();
}

void SimulationSetupWindow::account_step_apply_switch_states() {
    mode_changed();
    news_enabled_changed();
    update_switch_visibility();
}

void SimulationSetupWindow::reset_dataset_labels() {
    dataset_type_value->setText(QString::fromLatin1(NO_DATASET_SELECTED));
    symbol_value->setText(QString::fromLatin1(NO_DATA_LOADED));
    available_range_value->setText(QString::fromLatin1(NO_DOWNLOADED_DATA_LOADED));
}

}  // namespace tav::setup_ui
