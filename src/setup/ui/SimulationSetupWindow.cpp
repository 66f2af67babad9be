// setup/ui/SimulationSetupWindow.cpp
#include "setup/ui/SimulationSetupWindow.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "core/Log.hpp"
#include "instruments/replay_setup_product_context.hpp"
#include "setup/ReplaySetupProductError.hpp"
#include "setup/replay_dataset_loading.hpp"
#include "setup/replay_setup_summary.hpp"
#include "setup/ui/LocalDataPage.hpp"
#include "setup/ui/TickCsvLoadController.hpp"
#include "setup/ui/WatermarkedSetupFrame.hpp"
#include "setup/ui/wizard_step_pages.hpp"
#include "storage/market_data_library.hpp"
#include "ui/DecimalSpinBox.hpp"
#include "ui/guarded.hpp"
#include "ui/wheel_scrolling.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {

QString command_failure_text(const QString& action) {
    return QStringLiteral("%1 could not be completed.\n\nThe details were written to the log. Review the replay "
                          "setup and try again.")
        .arg(action);
}

namespace {

using setup::MessageKind;
using setup::PickerDate;

constexpr const char* NO_DATASET_SELECTED = "No dataset selected";
constexpr const char* NO_DATA_LOADED = "No data loaded";
constexpr const char* NO_DOWNLOADED_DATA_LOADED = "No downloaded data loaded";
constexpr const char* DASH = "\u2014";

using tav::ui::qs;

QDate to_qdate(PickerDate date) {
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

PickerDate from_qdate(const QDate& date) {
    return std::chrono::year{date.year()} / std::chrono::month{static_cast<unsigned>(date.month())} /
           std::chrono::day{static_cast<unsigned>(date.day())};
}

core::LocalTime local_time_of(const QDate& date, const QTime& time) {
    const auto days = std::chrono::local_days{from_qdate(date)};
    return core::LocalTime{days} + std::chrono::hours{time.hour()} + std::chrono::minutes{time.minute()} +
           std::chrono::seconds{time.second()};
}

core::Decimal decimal_of(double value) { return core::Decimal::from_double(value); }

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

void SimulationSetupWindow::run_command(const QString& action, const std::function<void()>& body) {
    ui::run_guarded("Replay setup: " + action.toStdString(), body, [this, action](const std::string&) {
        show_message(MessageKind::WARNING, COMMAND_FAILED_TITLE, command_failure_text(action).toStdString());
    });
}

SimulationSetupWindow::SimulationSetupWindow(Collaborators collaborators, QWidget* parent)
    : QMainWindow(parent),
      repository_(*collaborators.repository),
      data_manager_(*collaborators.data_manager),
      loader_(*collaborators.loader),
      runtime_(*collaborators.runtime),
      services_(*collaborators.services) {
    // 1. Title, icon and the framed panel.
    setWindowTitle(QString::fromUtf8(SETUP_WINDOW_TITLE));
    if (!QApplication::windowIcon().isNull()) {
        setWindowIcon(QApplication::windowIcon());
    }
    central_ = new QWidget;
    central_->setObjectName(QStringLiteral("StartupRoot"));
    auto* central_layout = new QVBoxLayout(central_);
    central_layout->setContentsMargins(16, 16, 16, 16);
    frame_ = new WatermarkedSetupFrame;
    frame_->set_logo_path(collaborators.logo_path);
    auto* frame_layout = new QVBoxLayout(frame_);
    frame_layout->setContentsMargins(18, 14, 18, 16);
    frame_layout->setSpacing(12);
    central_layout->addWidget(frame_);
    setCentralWidget(central_);

    // 2. Context, stack and wizard.
    create_controls();
    stack_ = new QStackedWidget;
    stack_->setObjectName(QStringLiteral("ReplaySetupStack"));
    frame_layout->addWidget(stack_);
    wizard_ = new ReplaySetupWizard(
        context_, collaborators.pages ? *collaborators.pages
                                      : replay_setup_page_factory(wizard_library(), services_,
                                                                  SymbolBrowserPreferences(collaborators.symbol_favorites_file)));
    wizard_->set_command_failure_handler([this](const QString& action) {
        show_message(MessageKind::WARNING, COMMAND_FAILED_TITLE, command_failure_text(action).toStdString());
    });
    connect(wizard_, &ReplaySetupWizard::cancelled, this, [this] { close(); });
    connect_command(wizard_, &ReplaySetupWizard::next_requested, QStringLiteral("Continue replay setup"),
                    [this] { show_legacy_setup_after_market(); });
    connect_command(wizard_, &ReplaySetupWizard::launch_requested, QStringLiteral("Launch Replay"),
                    [this] { launch_replay_from_wizard(); });
    stack_->addWidget(wizard_);

    // 3. The settings form.
    form_ = build_form();
    stack_->addWidget(form_);

    // 4. The wizard's account step lays out the controls it borrows, its
    // dataset step the local-file controls.
    wizard_->attach_environment_page(*this);
    auto* local_data = new QWidget(this);
    auto* local_layout = new QVBoxLayout(local_data);
    local_layout->setContentsMargins(0, 0, 0, 0);
    local_layout->setSpacing(6);
    local_layout->addWidget(new LocalDataPage(*btn_browse_csv, *csv_path_value));
    local_layout->addWidget(download_progress);
    wizard_->dataset_page()->attach_local_data(*local_data);
    if (local_data->parentWidget() == this) {
        local_data->hide();  // a dataset step of its own that shows no local data
    }

    // 6. Wiring.
    connect_controls();
    update_switch_visibility();
    news_enabled_changed();
    mode_changed();

    loader_.set_view(this);
    loader_.set_setup_context(&context_);
    tick_csv_controller_ = new TickCsvLoadController(loader_, this);
    loader_.set_tick_csv_load_starter(
        [this](const std::filesystem::path& path) { tick_csv_controller_->start_tick_csv_load(path); });

    // 7. List, reset and geometry.
    ui::run_guarded("Replay setup: initial dataset list", [this] {
        refresh_library_datasets();
        reset_form();
    });
    adaptive_ = new ui::AdaptiveWorkspaceController(
        *this, ui::WorkspaceProfile{QStringLiteral("replay_setup_wizard"), QSize(1024, 620), 0.88, 0.72, std::nullopt,
                                    false},
        collaborators.layout_settings);
    adaptive_->restore();
}

SimulationSetupWindow::~SimulationSetupWindow() {
    if (tick_csv_controller_ != nullptr) {
        tick_csv_controller_->shutdown();
    }
    loader_.set_tick_csv_load_starter({});
    loader_.set_view(nullptr);
    loader_.set_setup_context(nullptr);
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
    btn_load_library_data = new QPushButton(QStringLiteral("Load Selected Data"));
    btn_load_library_data->setObjectName(QStringLiteral("BrowseDataButton"));
    btn_load_library_data->setEnabled(false);
    btn_open_historical_data = new QPushButton(QStringLiteral("Open Historical Data"));
    btn_open_historical_data->setObjectName(QStringLiteral("BrowseDataButton"));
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
    btn_news_manager = new QPushButton(QStringLiteral("Manage News..."));
    btn_news_manager->setObjectName(QStringLiteral("BrowseDataButton"));
    btn_news_manager->setMinimumHeight(40);
    btn_news_alerts = new QPushButton(QStringLiteral("News Alerts..."));
    btn_news_alerts->setObjectName(QStringLiteral("BrowseDataButton"));
    btn_news_alerts->setToolTip(QStringLiteral("Chart markers and notifications of economic news"));

    btn_browse_csv = new QPushButton(QStringLiteral("Load Local Data"));
    btn_browse_csv->setObjectName(QStringLiteral("BrowseDataButton"));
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
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);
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
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);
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
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);
    QVBoxLayout* body = nullptr;
    layout->addWidget(card(QStringLiteral("Execution"), &body));
    body->addWidget(wrapping_label(QStringLiteral("Spread, commission and slippage are set on the Account Settings "
                                                  "step of the wizard.")));
    return page;
}

QWidget* SimulationSetupWindow::build_account_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);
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

// --- Library ----------------------------------------------------------------------

std::vector<storage::MarketDatasetInfo> SimulationSetupWindow::listed_datasets() {
    std::vector<storage::MarketDatasetInfo> datasets =
        storage::replay_datasets_for_market(repository_.downloaded_datasets_for_replay(replay_mode()),
                                            context_.selected_market);
    if (!context_.selected_symbol.empty()) {
        std::erase_if(datasets, [this](const storage::MarketDatasetInfo& dataset) {
            return dataset.symbol != context_.selected_symbol;
        });
    }
    return datasets;
}

void SimulationSetupWindow::refresh_library_datasets() {
    std::vector<storage::MarketDatasetInfo> listed;
    {
        const QSignalBlocker blocker(library_dataset_combo);
        library_dataset_combo->clear();
        library_dataset_combo->addItem(QStringLiteral("Select a dataset..."), QString());
        listed = listed_datasets();
        for (const storage::MarketDatasetInfo& dataset : listed) {
            library_dataset_combo->addItem(QStringLiteral("%1 \u2022 %2 \u2022 %3 -> %4")
                                               .arg(qs(dataset.symbol), qs(dataset.display_type()),
                                                    qs(dataset.start_date), qs(dataset.end_date)),
                                           qs(dataset.path));
        }
        if (listed.empty()) {
            const QString placeholder =
                !context_.selected_symbol.empty()
                    ? QStringLiteral("No %1 data. Open Historical Data.").arg(qs(context_.selected_symbol))
                : !context_.selected_market.empty()
                    ? QStringLiteral("No %1 data. Open Historical Data.").arg(qs(context_.selected_market))
                    : QStringLiteral("No downloaded data. Open Historical Data.");
            library_dataset_combo->setItemText(0, placeholder);
        }
        const int index = context_.selected_dataset_path.empty()
                              ? -1
                              : library_dataset_combo->findData(qs(context_.selected_dataset_path));
        library_dataset_combo->setCurrentIndex(std::max(index, 0));
    }
    dataset_selection_changed();
    no_downloaded_data_label->setVisible(listed.empty());
}

void SimulationSetupWindow::reset_dataset_labels() {
    dataset_type_value->setText(QString::fromLatin1(NO_DATASET_SELECTED));
    symbol_value->setText(QString::fromLatin1(NO_DATA_LOADED));
    available_range_value->setText(QString::fromLatin1(NO_DOWNLOADED_DATA_LOADED));
}

void SimulationSetupWindow::dataset_selection_changed() {
    const std::string path = current_dataset_path();
    std::optional<storage::MarketDatasetInfo> dataset;
    if (!path.empty()) {
        try {
            dataset = repository_.dataset_from_path(path);
        } catch (const core::Error&) {
            // An entry the repository no longer knows is no selection.
        }
    }
    if (!dataset) {
        reset_dataset_labels();
        btn_load_library_data->setEnabled(false);
        btn_start_simulation->setEnabled(false);
        return;
    }
    dataset_type_value->setText(qs(dataset->display_type()));
    symbol_value->setText(qs(dataset->symbol));
    available_range_value->setText(qs(dataset->start_date + " to " + dataset->end_date));
    timeframe_combo->setCurrentText(qs(setup::timeframe_control_text(*dataset)));
    btn_load_library_data->setEnabled(dataset->replay_mode() == replay_mode());
    btn_start_simulation->setEnabled(false);
}

void SimulationSetupWindow::replay_type_changed() {
    reset_loaded_dataset();
    refresh_library_datasets();
}

void SimulationSetupWindow::set_pickers_enabled(bool enabled) {
    start_date_edit->setEnabled(enabled);
    end_date_edit->setEnabled(enabled);
}

void SimulationSetupWindow::reset_loaded_dataset() {
    local_dataset_.reset();
    loader_.reset_selection();
    data_manager_.source_df = core::CandleSeries{};
    data_manager_.symbol.clear();
    reset_dataset_labels();
    set_pickers_enabled(false);
    btn_start_simulation->setEnabled(false);
}

// --- Reset -------------------------------------------------------------------------

void SimulationSetupWindow::reset_form() {
    // 1. Nothing selected, no local file listed.
    loader_.reset_selection();
    local_dataset_.reset();
    // 2. A fresh context; only the draft flag survives.
    const bool dirty = context_.draft_dirty;
    context_ = setup::ReplaySetupContext{};
    context_.draft_dirty = dirty;
    // 3. The wizard from the top.
    wizard_->reset_to_first_step();
    wizard_->refresh_market_state();
    stack_->setCurrentWidget(wizard_);
    tabs_->setCurrentIndex(0);
    // 4. Empty data.
    data_manager_.source_df = core::CandleSeries{};
    data_manager_.symbol.clear();
    data_manager_.source_timeframe = "M1";
    runtime_.set_tick_store(std::make_shared<storage::TickStore>());
    // 5. Controls of the previous replay that must not carry over.
    enable_news_checkbox->setChecked(false);
    csv_path_value->setText(qs(setup::NO_CSV_SELECTED_LABEL));
    download_progress->setRange(0, 100);
    download_progress->setValue(0);
    download_progress->hide();
    reset_dataset_labels();
    set_pickers_enabled(false);
    btn_start_simulation->setEnabled(false);
    set_account_leverage(setup::DEFAULT_LEVERAGE);
    margin_call_level_input->setValue(setup::DEFAULT_MARGIN_CALL_LEVEL.to_double());
    stop_out_level_input->setValue(setup::DEFAULT_STOP_OUT_LEVEL.to_double());
    // 6. The replay controller of the previous run.
    services_.reset_replay("dataset_reset");
}

void SimulationSetupWindow::open_for_new_replay() {
    run_command(QStringLiteral("New Replay"), [this] {
        reset_form();
        refresh_library_datasets();
    });
    show();
    raise();
    activateWindow();
    ui::run_guarded("Replay setup: hiding the launcher", [this] { services_.hide_launcher(); });
}

// --- Context copy and launch -----------------------------------------------------------

bool SimulationSetupWindow::sync_replay_setup_context_to_legacy_controls() {
    if (context_.selected_market.empty() || context_.selected_symbol.empty() ||
        context_.selected_dataset_path.empty()) {
        return false;
    }
    std::optional<storage::MarketDatasetInfo> dataset;
    try {
        dataset = repository_.dataset_from_path(context_.selected_dataset_path);
    } catch (const core::Error&) {
    }
    if (dataset) {
        // A change drops the loaded dataset and refreshes the list.
        replay_mode_combo->setCurrentText(qs(dataset->replay_mode()));
    }
    refresh_library_datasets();
    if (!context_.replay_mode.empty()) {
        replay_mode_combo->setCurrentText(qs(context_.replay_mode));
    }
    apply_wizard_choices();
    if (dataset) {
        const int index = library_dataset_combo->findData(qs(dataset->path));
        if (index >= 0) {
            library_dataset_combo->setCurrentIndex(index);
        }
    }
    return true;
}

void SimulationSetupWindow::apply_wizard_choices() {
    if (!context_.replay_timeframe.empty()) {
        timeframe_combo->setCurrentText(qs(context_.replay_timeframe));
    }
    if (!context_.replay_start_date.empty()) {
        const QDate date = QDate::fromString(qs(context_.replay_start_date), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid()) {
            start_date_edit->setDate(date);
        }
    }
    replay_speed_input->setValue(context_.replay_speed > 0 ? context_.replay_speed : 1);
    enable_news_checkbox->setChecked(context_.news_enabled);
    show_news_markers_checkbox->setChecked(context_.news_markers_enabled);
    if (!context_.trading_mode.empty()) {
        mode_combo->setCurrentText(qs(context_.trading_mode));
    }
    if (const int currency = currency_combo->findText(qs(context_.account_currency)); currency >= 0) {
        currency_combo->setCurrentIndex(currency);
    }
    if (!context_.selected_challenge_id.empty()) {
        const int index = challenge_selector->findData(qs(context_.selected_challenge_id));
        if (index >= 0) {
            challenge_selector->setCurrentIndex(index);  // the pick makes it the manager's selection
        }
    }
}

std::optional<storage::MarketDatasetInfo> SimulationSetupWindow::wizard_dataset() const {
    if (local_dataset_ && local_dataset_->path == context_.selected_dataset_path) {
        return local_dataset_;
    }
    try {
        return repository_.dataset_from_path(context_.selected_dataset_path);
    } catch (const core::Error&) {
        return std::nullopt;
    }
}

setup::WizardLibrarySource SimulationSetupWindow::wizard_library() {
    setup::WizardLibrarySource library = setup::WizardLibrarySource::of(repository_);
    library.downloaded_datasets = [this, listing = std::move(library.downloaded_datasets)] {
        std::vector<storage::MarketDatasetInfo> datasets = listing();
        if (local_dataset_) {
            datasets.push_back(*local_dataset_);
        }
        return datasets;
    };
    return library;
}

void SimulationSetupWindow::local_data_loaded(const std::string& path) {
    if (!picker_range_) {
        return;  // a bounded tick bootstrap; never a local file
    }
    const setup::ReplayDataSelection& selection = loader_.selection();
    const bool tick = !selection.selected_tick_path.empty() && selection.selected_tick_path == path;
    const auto& context = selection.active_replay_instrument_context;
    local_dataset_ = setup::local_dataset_info(path, data_manager_.symbol, tick, data_manager_.source_timeframe,
                                               *picker_range_,
                                               context ? std::optional<core::Json>(context->to_dict()) : std::nullopt);
    loader_.adopt_local_dataset(*local_dataset_);
    wizard_->select_loaded_dataset(storage::replay_dataset_market_name(*local_dataset_), local_dataset_->symbol,
                                   local_dataset_->path);
}

std::optional<std::string> SimulationSetupWindow::ask_local_data_symbol(const std::string& file_name,
                                                                        const std::string& suggested) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(
        this, QStringLiteral("Local Data Symbol"),
        QStringLiteral("%1 does not name the symbol chosen in this setup, nor a currency pair.\nSymbol of its data:")
            .arg(qs(file_name)),
        QLineEdit::Normal, qs(suggested), &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return answer.toStdString();
}

void SimulationSetupWindow::launch_replay_from_wizard() {
    const std::optional<storage::MarketDatasetInfo> dataset = wizard_dataset();
    if (!dataset) {
        show_message(MessageKind::WARNING, REPLAY_SETUP_INCOMPLETE_TITLE, DATASET_NOT_RESOLVED_MESSAGE);
        return;
    }
    const instruments::ReplaySetupCompatibilityResult compatibility =
        setup::replay_setup_compatibility_for_dataset(*dataset, context_);
    if (!compatibility.compatible) {
        show_message(MessageKind::WARNING, REPLAY_SETUP_INCOMPLETE_TITLE, compatibility.message);
        return;
    }
    context_.account_profile_id = compatibility.account_profile_id;
    context_.trading_product_id = compatibility.trading_product_id;
    if (local_dataset_ && dataset->path == local_dataset_->path) {
        // The file's candles are installed already: only the wizard's choices
        // go onto the controls; a replay-mode change would drop them.
        {
            const QSignalBlocker blocker(replay_mode_combo);
            replay_mode_combo->setCurrentText(qs(dataset->replay_mode()));
        }
        apply_wizard_choices();
        start_simulation();
        return;
    }
    if (!sync_replay_setup_context_to_legacy_controls()) {
        return;
    }
    try {
        if (!loader_.load_selected_library_data()) {
            return;
        }
    } catch (const setup::ReplaySetupProductError& error) {
        show_message(MessageKind::WARNING, REPLAY_SETUP_INCOMPLETE_TITLE, error.what());
        return;
    } catch (const instruments::ReplaySetupProductError& error) {
        show_message(MessageKind::WARNING, REPLAY_SETUP_INCOMPLETE_TITLE, error.what());
        return;
    }
    if (!loader_.selection().selected_dataset_info) {
        return;
    }
    // The wizard's choices win over what the selection put into the controls.
    sync_replay_setup_context_to_legacy_controls();
    start_simulation();
}

void SimulationSetupWindow::show_legacy_setup_after_market() {
    if (sync_replay_setup_context_to_legacy_controls()) {
        stack_->setCurrentWidget(form_);
    }
}

void SimulationSetupWindow::load_selected_library_data() {
    try {
        loader_.load_selected_library_data();
    } catch (const core::ValueError& error) {
        // The setup's product does not fit this dataset: no simulation may
        // start on it, and the user is told why.
        show_message(MessageKind::CRITICAL, setup::DATASET_VALIDATION_FAILED_TITLE, error.what());
    }
}

void SimulationSetupWindow::browse_csv() {
    std::optional<std::filesystem::path> path;
    const QString title = QStringLiteral("Choose Replay CSV");
    const QString filter = QStringLiteral("CSV Files (*.csv);;All Files (*)");
    if (file_chooser_) {
        if (const std::optional<QString> chosen = file_chooser_(title, filter)) {
            path = chosen->toStdString();
        }
    } else {
        const QString chosen = QFileDialog::getOpenFileName(this, title, QString(), filter);
        if (!chosen.isEmpty()) {
            path = chosen.toStdString();
        }
    }
    loader_.browse_csv(path);
}

void SimulationSetupWindow::load_saved_simulation() {
    const QString title = QStringLiteral("Load Simulation");
    const QString filter = QStringLiteral("Simulation Files (*.simulation.json *.session.json *.json);;All Files (*)");
    std::optional<QString> chosen;
    if (file_chooser_) {
        chosen = file_chooser_(title, filter);
    } else {
        const QString path = QFileDialog::getOpenFileName(this, title, QString(), filter);
        if (!path.isEmpty()) {
            chosen = path;
        }
    }
    if (chosen && !chosen->isEmpty()) {
        services_.restore_saved_simulation(chosen->toStdString());
    }
}

// --- Simulation start ----------------------------------------------------------------

void SimulationSetupWindow::start_simulation() {
    const setup::ReplayDataSelection& selection = loader_.selection();
    if (!data_manager_.has_data() && selection.selected_dataset_info) {
        try {
            const setup::SimulationConfig config = simulation_config();
            const std::optional<core::UtcTime> start =
                std::holds_alternative<core::UtcTime>(config.start_datetime)
                    ? std::optional<core::UtcTime>(std::get<core::UtcTime>(config.start_datetime))
                    : std::nullopt;
            loader_.load_selected_dataset_file(start, config.timeframe);
            loader_.finish_data_load(false);
        } catch (const std::exception& error) {
            core::get_logger("tav.setup.window")->error("Dataset load at the simulation start failed: {}", error.what());
            show_message(MessageKind::CRITICAL, DATASET_LOAD_FAILED_TITLE, error.what());
            return;
        }
    }
    const bool tick_start = selection.selected_dataset_info && selection.selected_dataset_info->dataset_type == "tick" &&
                            !selection.selected_tick_path.empty();
    if (!data_manager_.has_data() && !tick_start) {
        show_message(MessageKind::INFORMATION, NO_DATA_LOADED_TITLE, NO_DATA_LOADED_MESSAGE);
        return;
    }
    const setup::SimulationConfig config = simulation_config();
    services_.set_replay_start_options(ReplayStartOptions{replay_speed_input->value(), context_.replay_auto_scroll_chart});
    services_.start_simulation(config);
}

// --- Configuration ----------------------------------------------------------------------

core::LocalTime SimulationSetupWindow::selected_start_datetime() const {
    const QString text = qs(context_.replay_start_time).trimmed();
    QTime time = QTime::fromString(text.isEmpty() ? QStringLiteral("00:00") : text, QStringLiteral("HH:mm"));
    if (!time.isValid()) {
        time = QTime(0, 0);
    }
    return local_time_of(start_date_edit->date(), time);
}

core::LocalTime SimulationSetupWindow::selected_end_datetime() const {
    return local_time_of(end_date_edit->date(), QTime(23, 59, 59));
}

void SimulationSetupWindow::fill_news_fields(setup::SimulationConfig& config) const {
    config.news_enabled = enable_news_checkbox->isChecked();
    config.show_news_markers = show_news_markers_checkbox->isChecked();
    config.show_high_impact_news = show_high_impact_checkbox->isChecked();
    config.show_medium_impact_news = show_medium_impact_checkbox->isChecked();
    config.show_low_impact_news = show_low_impact_checkbox->isChecked();
    config.show_holiday_news = show_holidays_checkbox->isChecked();
    config.news_notifications_enabled = enable_news_notifications_checkbox->isChecked();
    config.news_notification_impact_policy = news_notification_impact_combo->currentText().toStdString();
    config.news_countdown_alerts_enabled = enable_news_countdown_checkbox->isChecked();
    config.news_release_alerts_enabled = enable_news_release_alerts_checkbox->isChecked();
    config.news_countdown_15m = countdown_15m_checkbox->isChecked();
    config.news_countdown_10m = countdown_10m_checkbox->isChecked();
    config.news_countdown_5m = countdown_5m_checkbox->isChecked();
    config.news_countdown_1m = countdown_1m_checkbox->isChecked();
    config.news_countdown_30s = countdown_30s_checkbox->isChecked();
    config.news_notification_duration_seconds = news_notification_duration_input->value();
    config.news_notification_position = news_notification_position_combo->currentText().toStdString();
    config.news_notification_sound_enabled = news_notification_sound_checkbox->isChecked();
    config.news_notification_history_size = news_notification_history_size_input->value();
}

setup::SimulationConfig SimulationSetupWindow::news_config() const {
    setup::SimulationConfig config;
    config.symbol = data_manager_.symbol;
    config.timeframe = timeframe_combo->currentText().toStdString();
    config.start_datetime = selected_start_datetime();
    config.mode = mode_combo->currentText().toStdString();
    config.source_label = data_source_combo->currentText().toStdString();
    fill_news_fields(config);
    return config;
}

setup::SimulationConfig SimulationSetupWindow::simulation_config() {
    if (mode_combo->currentText() == QLatin1String(PROP_FIRM_MODE)) {
        copy_challenge_account_values();
    }
    const int leverage = selected_leverage();
    services_.set_leverage(leverage);
    const core::LocalTime naive = selected_start_datetime();
    const auto& context = loader_.selection().active_replay_instrument_context;

    setup::SimulationConfig config;
    config.symbol = data_manager_.symbol;
    config.timeframe = timeframe_combo->currentText().toStdString();
    if (context) {
        config.start_datetime = context->canonical_timestamp(naive);
    } else {
        config.start_datetime = naive;
    }
    config.mode = mode_combo->currentText().toStdString();
    config.source_label = data_source_combo->currentText().toStdString();
    config.initial_balance = decimal_of(initial_balance_input->value());
    config.replay_mode = replay_mode();
    config.tick_path = loader_.selection().selected_tick_path;
    const std::string zone = timezone_name();
    config.replay_timezone = zone.empty() ? "UTC" : zone;
    if (context) {
        config.replay_instrument_context = context->to_dict();
    }
    config.account_leverage = leverage;
    config.margin_call_level = decimal_of(margin_call_level_input->value());
    config.stop_out_level = decimal_of(stop_out_level_input->value());
    config.account_currency = currency_combo->currentText().toStdString();
    config.commission_enabled = enable_commission_checkbox->isChecked();
    config.commission_type = config.commission_enabled ? commission_type_combo->currentText().toStdString() : "None";
    config.commission_amount = decimal_of(commission_input->value());
    config.spread_mode = spread_fixed_radio->isChecked() ? "Fixed" : spread_zero_radio->isChecked() ? "Zero"
                                                                                                    : "Variable";
    config.fixed_spread = decimal_of(spread_input->value());
    config.slippage_enabled = enable_slippage_checkbox->isChecked();
    config.slippage_mode = config.slippage_enabled ? slippage_mode_combo->currentText().toStdString() : "Fixed";
    config.slippage_value = decimal_of(slippage_input->value());
    config.swap_enabled = enable_swap_checkbox->isChecked();
    config.long_swap = decimal_of(long_swap_input->value());
    config.short_swap = decimal_of(short_swap_input->value());
    fill_news_fields(config);
    config.replay_end_datetime = setup::ConfigDateTime{selected_end_datetime()};
    return config;
}

// --- Leverage -----------------------------------------------------------------------------

int SimulationSetupWindow::selected_leverage() const {
    const int stored = leverage_input->currentData().toInt();
    const std::vector<int> supported = services_.supported_leverages();
    return std::find(supported.begin(), supported.end(), stored) != supported.end() ? stored
                                                                                      : services_.current_leverage();
}

void SimulationSetupWindow::set_account_leverage(int leverage) {
    int index = leverage_input->findData(leverage);
    const std::vector<int> supported = services_.supported_leverages();
    if (index < 0 || std::find(supported.begin(), supported.end(), leverage) == supported.end()) {
        leverage = setup::DEFAULT_LEVERAGE;
        index = leverage_input->findData(leverage);
    }
    {
        const QSignalBlocker blocker(leverage_input);
        leverage_input->setCurrentIndex(index);
    }
    services_.set_leverage(leverage);
}

void SimulationSetupWindow::leverage_picked() {
    if (!services_.set_leverage(leverage_input->currentData().toInt())) {
        const QSignalBlocker blocker(leverage_input);
        leverage_input->setCurrentIndex(leverage_input->findData(services_.current_leverage()));
    }
}

// --- Challenges ------------------------------------------------------------------------------

void SimulationSetupWindow::mode_changed() {
    const bool prop_firm = mode_combo->currentText() == QLatin1String(PROP_FIRM_MODE);
    challenge_caption_->setVisible(prop_firm);
    challenge_row_->setVisible(prop_firm);
    if (prop_firm) {
        refresh_challenge_selector();
    }
    set_challenge_control(prop_firm);
}

void SimulationSetupWindow::set_challenge_control(bool under_control) {
    if (under_control && !challenge_control_) {
        saved_account_ = SavedAccount{initial_balance_input->value(), selected_leverage(), currency_combo->currentText()};
    } else if (!under_control && challenge_control_) {
        if (saved_account_) {
            initial_balance_input->setValue(saved_account_->balance);
            set_account_leverage(saved_account_->leverage);
            if (const int index = currency_combo->findText(saved_account_->currency); index >= 0) {
                currency_combo->setCurrentIndex(index);
            }
        }
        saved_account_.reset();
    }
    challenge_control_ = under_control;
    initial_balance_input->setEnabled(!under_control);
    leverage_input->setEnabled(!under_control);
    currency_combo->setEnabled(!under_control);
    prop_firm_account_note->setVisible(under_control);
    if (under_control) {
        copy_challenge_account_values();
    }
}

void SimulationSetupWindow::copy_challenge_account_values() {
    const std::string id = challenge_selector->currentData().toString().toStdString();
    if (id.empty()) {
        return;
    }
    for (const ChallengeChoice& challenge : services_.enabled_challenges()) {
        if (challenge.challenge_id != id) {
            continue;
        }
        const core::Decimal balance =
            challenge.account_size.is_zero() ? challenge.starting_balance : challenge.account_size;
        initial_balance_input->setValue(balance.to_double());
        set_account_leverage(challenge.leverage);
        if (const int index = currency_combo->findText(qs(challenge.currency)); index >= 0) {
            currency_combo->setCurrentIndex(index);
        }
        return;
    }
}

void SimulationSetupWindow::refresh_challenge_selector() {
    {
        const QSignalBlocker blocker(challenge_selector);
        const QString remembered = qs(services_.selected_challenge_id());
        challenge_selector->clear();
        const std::vector<ChallengeChoice> challenges = services_.enabled_challenges();
        if (challenges.empty()) {
            challenge_selector->addItem(QString::fromLatin1(NO_CHALLENGES_ENTRY), QString());
            if (auto* model = qobject_cast<QStandardItemModel*>(challenge_selector->model())) {
                model->item(0)->setEnabled(false);
            }
            challenge_selector->setEnabled(false);
        } else {
            for (const ChallengeChoice& challenge : challenges) {
                const QString label = challenge.session_status.empty()
                                          ? qs(challenge.name)
                                          : QStringLiteral("%1 %2 %3").arg(qs(challenge.name), QString::fromUtf8(DASH),
                                                                           qs(challenge.session_status));
                challenge_selector->addItem(label, qs(challenge.challenge_id));
            }
            challenge_selector->setEnabled(true);
            const int index = challenge_selector->findData(remembered);
            challenge_selector->setCurrentIndex(index >= 0 ? index : 0);
            if (index < 0) {
                try {
                    services_.select_challenge(challenge_selector->currentData().toString().toStdString());
                } catch (const ChallengeSelectionRefused& refusal) {
                    restore_manager_challenge_selection();
                    show_message(MessageKind::WARNING, COMMAND_FAILED_TITLE, refusal.what());
                }
            }
        }
    }
    if (challenge_control_) {
        copy_challenge_account_values();
    }
}

void SimulationSetupWindow::restore_manager_challenge_selection() {
    const QSignalBlocker blocker(challenge_selector);
    const int index = challenge_selector->findData(qs(services_.selected_challenge_id()));
    if (index >= 0) {
        challenge_selector->setCurrentIndex(index);
    }
}

void SimulationSetupWindow::challenge_picked() {
    try {
        services_.select_challenge(challenge_selector->currentData().toString().toStdString());
    } catch (const ChallengeSelectionRefused& refusal) {
        restore_manager_challenge_selection();
        show_message(MessageKind::WARNING, COMMAND_FAILED_TITLE, refusal.what());
        return;
    }
    if (challenge_control_) {
        copy_challenge_account_values();
    }
}

void SimulationSetupWindow::apply_challenge_setup_update(const ChallengeSetupUpdate& update) {
    if (!isVisible()) {
        held_challenge_update_ = update;
        return;
    }
    apply_challenge_update_now(update);
}

void SimulationSetupWindow::apply_challenge_update_now(const ChallengeSetupUpdate& update) {
    if (update.session_status.empty()) {
        return;
    }
    const int index = challenge_selector->findData(qs(update.challenge_id));
    if (index >= 0) {
        challenge_selector->setItemText(index, QStringLiteral("%1 %2 %3").arg(qs(update.challenge_name),
                                                                              QString::fromUtf8(DASH),
                                                                              qs(update.session_status)));
    }
}

void SimulationSetupWindow::open_challenge_configuration() {
    if (const std::optional<std::string> refusal = services_.challenge_configuration_refusal()) {
        statusBar()->showMessage(qs(*refusal), 8000);
        return;
    }
    services_.open_challenge_configuration(this);
    refresh_challenge_selector();
}

// --- News and historical data -------------------------------------------------------------------

void SimulationSetupWindow::news_enabled_changed() {
    const bool enabled = enable_news_checkbox->isChecked();
    for (QWidget* widget : news_options_) {
        widget->setVisible(enabled);
    }
    btn_news_alerts->setEnabled(enabled);
    reconfigure_news_notifications();
}

void SimulationSetupWindow::reconfigure_news_notifications() { services_.configure_news_notifications(news_config()); }

void SimulationSetupWindow::open_news_manager() { services_.open_news_manager(this); }

void SimulationSetupWindow::open_news_alerts() {
    if (news_alerts_dialog_ != nullptr || news_alerts_panel_ == nullptr) {
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("News Alerts"));
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(16, 14, 16, 14);
    // The settings form's own panel is lent to the dialog, so its values stay the ones the
    // simulation is started and saved with.
    const int home_index = news_alerts_home_->indexOf(news_alerts_panel_);
    layout->addWidget(news_alerts_panel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    news_alerts_dialog_ = &dialog;
    const auto give_back = [this, home_index] {
        news_alerts_dialog_ = nullptr;
        news_alerts_home_->insertWidget(home_index < 0 ? news_alerts_home_->count() : home_index, news_alerts_panel_);
    };
    try {
        dialog.exec();
    } catch (...) {
        give_back();
        throw;
    }
    give_back();
}

void SimulationSetupWindow::open_historical_data() {
    HistoricalDataCallbacks callbacks;
    callbacks.replay_timezone = [this] {
        const QString zone = timezone_combo->currentText();
        return zone.isEmpty() ? QStringLiteral("UTC") : zone;
    };
    callbacks.account_currency = [this] {
        const QString currency = currency_combo->currentText();
        return currency.isEmpty() ? QStringLiteral("USD") : currency;
    };
    callbacks.library_changed = [this] {
        ui::run_guarded("Replay setup: library changed", [this] { refresh_library_datasets(); });
    };
    services_.open_historical_data(this, callbacks);
    refresh_library_datasets();
    wizard_->refresh_market_state();
}

// --- Switches ----------------------------------------------------------------------------------

void SimulationSetupWindow::update_switch_visibility() {
    const auto show = [](QWidget* widget, bool visible) {
        if (widget != nullptr) {
            widget->setVisible(visible);
        }
    };
    const bool fixed = spread_fixed_radio->isChecked();
    show(spread_input, fixed);
    show(captions_.fixed_spread, fixed);
    show(captions_.fixed_spread_unit, fixed);
    const bool commission = enable_commission_checkbox->isChecked();
    show(commission_type_combo, commission);
    show(commission_input, commission);
    show(captions_.commission_type, commission);
    show(captions_.commission_amount, commission);
    const bool slippage = enable_slippage_checkbox->isChecked();
    show(slippage_mode_combo, slippage);
    show(slippage_input, slippage);
    show(captions_.slippage_mode, slippage);
    show(captions_.slippage_value, slippage);
    const bool swap = enable_swap_checkbox->isChecked();
    show(long_swap_input, swap);
    show(short_swap_input, swap);
    show(captions_.long_swap, swap);
    show(captions_.short_swap, swap);
}

// --- Window ----------------------------------------------------------------------------------------

void SimulationSetupWindow::apply_adaptive_breakpoint(const QString& breakpoint) {
    const bool small = breakpoint == QLatin1String("small");
    const bool medium = breakpoint == QLatin1String("medium");
    if (small || medium) {
        const int central = small ? 8 : 10;
        central_->layout()->setContentsMargins(central, central, central, central);
        const int side = small ? 10 : 12;
        frame_->layout()->setContentsMargins(side, 10, side, 10);
        frame_->layout()->setSpacing(8);
    } else {
        central_->layout()->setContentsMargins(16, 16, 16, 16);
        frame_->layout()->setContentsMargins(18, 14, 18, 16);
        frame_->layout()->setSpacing(12);
    }
    wizard_->apply_adaptive_breakpoint(breakpoint);
}

void SimulationSetupWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (held_challenge_update_) {
        const ChallengeSetupUpdate update = *held_challenge_update_;
        held_challenge_update_.reset();
        ui::run_guarded("Replay setup: challenge update", [&] { apply_challenge_update_now(update); });
    }
}

void SimulationSetupWindow::closeEvent(QCloseEvent* event) {
    adaptive_->remember();
    ui::run_guarded("Replay setup: closing", [this] {
        if (!services_.workspace_window_exists()) {
            services_.show_launcher();
        }
    });
    QMainWindow::closeEvent(event);
}

// --- DataSelectionView ----------------------------------------------------------------------------

std::string SimulationSetupWindow::current_dataset_path() const {
    return library_dataset_combo->currentData().toString().toStdString();
}

std::string SimulationSetupWindow::replay_mode() const { return replay_mode_combo->currentText().toStdString(); }

std::string SimulationSetupWindow::timezone_name() const { return timezone_combo->currentText().toStdString(); }

void SimulationSetupWindow::show_timezone(const std::string& name) {
    const QString zone = qs(name);
    int index = timezone_combo->findText(zone);
    if (index < 0) {
        timezone_combo->addItem(zone);
        index = timezone_combo->count() - 1;
    }
    timezone_combo->setCurrentIndex(index);
}

std::optional<core::LocalTime> SimulationSetupWindow::picked_start() const { return selected_start_datetime(); }

void SimulationSetupWindow::show_message(MessageKind kind, std::string_view title, std::string_view text) {
    const QString title_text = qs(title);
    const QString body = qs(text);
    if (presenter_) {
        presenter_(kind, title_text, body);
        return;
    }
    switch (kind) {
        case MessageKind::INFORMATION: QMessageBox::information(this, title_text, body); break;
        case MessageKind::WARNING: QMessageBox::warning(this, title_text, body); break;
        case MessageKind::CRITICAL: QMessageBox::critical(this, title_text, body); break;
    }
}

void SimulationSetupWindow::show_file_label(const std::string& text) { csv_path_value->setText(qs(text)); }

void SimulationSetupWindow::show_symbol(const std::string& symbol) { symbol_value->setText(qs(symbol)); }

void SimulationSetupWindow::show_dataset_type(const std::string& display_type) {
    dataset_type_value->setText(qs(display_type));
}

void SimulationSetupWindow::show_timeframe(const std::string& timeframe) {
    timeframe_combo->setCurrentText(qs(timeframe));
}

void SimulationSetupWindow::show_range(const std::string& text) { available_range_value->setText(qs(text)); }

setup::DatePickers SimulationSetupWindow::date_pickers() const {
    setup::DatePickers pickers;
    pickers.range = picker_range_;
    pickers.start = from_qdate(start_date_edit->date());
    pickers.end = from_qdate(end_date_edit->date());
    pickers.enabled = start_date_edit->isEnabled();
    return pickers;
}

void SimulationSetupWindow::set_date_pickers(const setup::DatePickers& pickers) {
    picker_range_ = pickers.range;
    for (QDateEdit* edit : {start_date_edit, end_date_edit}) {
        if (pickers.range) {
            edit->setDateRange(to_qdate(pickers.range->first), to_qdate(pickers.range->last));
        } else {
            edit->clearMinimumDate();
            edit->clearMaximumDate();
        }
    }
    start_date_edit->setDate(to_qdate(pickers.start));
    end_date_edit->setDate(to_qdate(pickers.end));
    set_pickers_enabled(pickers.enabled);
}

void SimulationSetupWindow::set_start_enabled(bool enabled) { btn_start_simulation->setEnabled(enabled); }

void SimulationSetupWindow::apply_tick_csv_loading(const setup::TickCsvLoadingControls& controls) {
    btn_load_library_data->setEnabled(controls.load_selected_enabled);
    btn_start_simulation->setEnabled(controls.start_enabled);
    if (controls.progress_busy) {
        download_progress->setRange(0, 0);
        download_progress->show();
    } else {
        download_progress->setRange(0, 100);
        download_progress->setValue(0);
        download_progress->hide();
    }
    if (controls.file_label) {
        csv_path_value->setText(qs(*controls.file_label));
    }
}

}  // namespace tav::setup_ui
