// app/StartupWindow.cpp
#include "app/StartupWindow.hpp"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/shell_constants.hpp"
#include "app/shell_helpers.hpp"
#include "app/shell_resources.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "storage/DataRepository.hpp"
#include "ui/desktop_geometry.hpp"
#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {
namespace {

using tav::ui::qs;

QLabel* label(const QString& text, const char* object_name, bool wrap = false) {
    auto* result = new QLabel(text);
    result->setObjectName(QString::fromLatin1(object_name));
    result->setWordWrap(wrap);
    return result;
}

QFrame* frame(const char* object_name) {
    auto* result = new QFrame;
    result->setObjectName(QString::fromLatin1(object_name));
    return result;
}

QString first_line(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

}  // namespace

StartupWindow::StartupWindow(storage::DataRepository* repository, std::filesystem::path sessions_directory,
                             LauncherActions* actions, QWidget* parent)
    : QMainWindow(parent), repository_(repository), sessions_directory_(std::move(sessions_directory)),
      actions_(actions) {
    load_library();
    sessions_ = recent_session_files();

    apply_app_icon(*this);
    setWindowTitle(qs(PRODUCT_NAME));
    resize(STARTUP_WINDOW_SIZE);
    setMinimumSize(tav::ui::PRODUCTION_UX.minimum_main_window);

    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("StartupRoot"));
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    QFrame* shell = frame("StartupShell");
    auto* shell_layout = new QHBoxLayout(shell);
    shell_layout->setContentsMargins(0, 0, 0, 0);
    shell_layout->setSpacing(0);
    shell_layout->addWidget(build_startup_sidebar(), 0);
    content_scroll_ = new QScrollArea;
    content_scroll_->setObjectName(QStringLiteral("SetupPageScrollArea"));
    content_scroll_->setWidgetResizable(true);
    content_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_scroll_->setFrameShape(QFrame::NoFrame);
    content_scroll_->setWidget(build_startup_content());
    shell_layout->addWidget(content_scroll_, 1);
    root_layout->addWidget(shell);
    setCentralWidget(root);

    wire_actions();
    center_on_screen();
}

// --- Data queries -------------------------------------------------------------

void StartupWindow::load_library() {
    listed_datasets_ = repository_datasets();
    datasets_ = datasets_holding_data(listed_datasets_);
    storage_available_ = storage_available();
    storage_message_ = repository_ != nullptr && !storage_available_ ? repository_->storage_status().message : "";
}

std::vector<storage::MarketDatasetInfo> StartupWindow::repository_datasets() const {
    if (repository_ == nullptr) {
        return {};
    }
    try {
        // A workspace that can be read but not written (a full disk) still shows what it holds.
        if (!repository_->storage_status().readable) {
            return {};
        }
        return repository_->downloaded_datasets();
    } catch (const std::exception& error) {
        // The dashboard shows an empty library; the reason is in the log.
        tav::ui::log_boundary_failure("Launcher dataset listing", error.what());
        return {};
    }
}

bool StartupWindow::storage_available() const {
    return repository_ != nullptr && repository_->storage_status().valid;
}

StorageSummary StartupWindow::storage_summary() const {
    return app::storage_summary(repository_datasets(),
                                repository_ != nullptr ? repository_->storage_path() : std::filesystem::path());
}

std::vector<SessionFile> StartupWindow::recent_session_files() const {
    return app::recent_session_files(sessions_directory_);
}

std::vector<MarketStatusRow> StartupWindow::market_status_rows() const {
    return app::market_status_rows(repository_datasets());
}

std::string StartupWindow::startup_next_step_text() const {
    return app::startup_next_step_text(storage_available(), datasets_holding_data(repository_datasets()).size(),
                                       recent_session_files().size(),
                                       repository_ != nullptr ? repository_->storage_status().message : "");
}

// --- Actions -----------------------------------------------------------------

void StartupWindow::open_historical_data() {
    if (actions_ != nullptr) {
        actions_->open_historical_data();
    }
}

void StartupWindow::wire_actions() {
    connect_launch_actions(nav_new_simulation, nav_continue_session, nav_historical_data);
    connect(nav_exit, &QPushButton::clicked, this, &QWidget::close);
    wire_primary_actions();
}

void StartupWindow::wire_primary_actions() {
    connect_launch_actions(btn_new_simulation, btn_continue_session, btn_historical_data);
}

void StartupWindow::connect_launch_actions(QPushButton* new_replay, QPushButton* continue_session,
                                           QPushButton* historical_data) {
    connect(new_replay, &QPushButton::clicked, this, tav::ui::guarded("Launcher New Replay", [this] {
                if (actions_ != nullptr) {
                    actions_->open_simulation_setup();
                }
            }));
    connect(continue_session, &QPushButton::clicked, this, tav::ui::guarded("Launcher Continue Session", [this] {
                if (actions_ != nullptr) {
                    actions_->load_saved_simulation();
                }
            }));
    connect(historical_data, &QPushButton::clicked, this,
            tav::ui::guarded("Launcher Historical Data Manager", [this] { open_historical_data(); }));
}

void StartupWindow::refresh_dashboard() {
    load_library();
    sessions_ = recent_session_files();
    // The old content may be the sender of the click that led here: it goes
    // once control is back in the event loop.
    if (QWidget* previous = content_scroll_->takeWidget()) previous->deleteLater();
    content_scroll_->setWidget(build_startup_content());
    wire_primary_actions();
}

void StartupWindow::center_on_screen() {
    const QRect available = tav::ui::available_geometry_for_window(this);
    QRect geometry = frameGeometry();
    geometry.moveCenter(available.center());
    move(geometry.topLeft());
}

void StartupWindow::hide_and_release() {
    hide();
    destroy();
}

void StartupWindow::showEvent(QShowEvent* event) {
    // Shown again by the program (not restored by the window system): what
    // happened meanwhile shows in the dashboard.
    if (shown_before_ && !event->spontaneous()) {
        tav::ui::run_guarded("Launcher dashboard refresh", [this] { refresh_dashboard(); });
    }
    shown_before_ = true;
    QMainWindow::showEvent(event);
    if (!desktop_geometry_fitted_ && !isMaximized()) {
        desktop_geometry_fitted_ = true;
        tav::ui::fit_window_to_available(*this, size(), tav::ui::PRODUCTION_UX.minimum_main_window);
    }
    if (first_show_callback_) {
        const auto callback = std::move(first_show_callback_);
        first_show_callback_ = nullptr;
        tav::ui::run_guarded("Launcher first show", callback);
    }
}

// --- LauncherCardButton ----------------------------------------------------------

LauncherCardButton::LauncherCardButton(const QString& text, const char* text_name, const QMargins& margins,
                                       int minimum_height, const QIcon& icon, QWidget* parent)
    : QPushButton(parent), minimum_height_(minimum_height) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margins);
    row->setSpacing(8);
    if (!icon.isNull()) {
        auto* picture = new QLabel;
        picture->setObjectName(QString::fromLatin1(text_name));
        picture->setPixmap(icon.pixmap(30, 30));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(picture, 0, Qt::AlignVCenter);
    }
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->addStretch(1);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A label shows "&&" as typed; a button's text shows it as one "&".
        QLabel* part = label(QString(line).replace(QStringLiteral("&&"), QStringLiteral("&")), text_name, true);
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(part);
    }
    lines->addStretch(1);
    row->addLayout(lines, 1);
}

QSize LauncherCardButton::minimumSizeHint() const {
    return {MINIMUM_WIDTH, heightForWidth(MINIMUM_WIDTH)};
}

QSize LauncherCardButton::sizeHint() const {
    const QSize wanted = layout()->sizeHint();
    return {std::max(MINIMUM_WIDTH, wanted.width()), heightForWidth(std::max(MINIMUM_WIDTH, wanted.width()))};
}

int LauncherCardButton::heightForWidth(int width) const {
    return std::max(minimum_height_, layout()->totalHeightForWidth(width));
}

// --- Builders ------------------------------------------------------------------

QPushButton* StartupWindow::startup_nav_button(const QString& text, int standard_icon, bool checked) {
    const QIcon icon = standard_icon >= 0 ? style()->standardIcon(static_cast<QStyle::StandardPixmap>(standard_icon))
                                          : QIcon();
    auto* button = new LauncherCardButton(text, "StartupNavButtonText", QMargins(14, 9, 14, 9), 58, icon);
    button->setObjectName(QStringLiteral("StartupNavButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(checked);
    button->setChecked(checked);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(first_line(text));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    return button;
}

QPushButton* StartupWindow::startup_action_button(const QString& text) {
    auto* button = new LauncherCardButton(text, "StartupActionCardText", QMargins(18, 10, 18, 10), 64);
    button->setObjectName(QStringLiteral("StartupActionCard"));
    button->setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(first_line(text));
    return button;
}

QWidget* StartupWindow::build_startup_sidebar() {
    QFrame* sidebar = frame("StartupSidebar");
    sidebar->setMinimumWidth(295);
    sidebar->setMaximumWidth(320);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(20, 34, 20, 20);
    layout->setSpacing(12);

    QLabel* brand = label(QString(), "StartupBrandMark");
    brand->setFixedSize(170, 104);
    brand->setAlignment(Qt::AlignCenter);
    QString logo_path = find_app_asset(APP_STARTUP_LOGO_PATH);
    if (logo_path.isEmpty()) {
        logo_path = find_app_asset(APP_LOGO_PATH);
    }
    if (const QPixmap logo(logo_path); !logo_path.isEmpty() && !logo.isNull()) {
        brand->setPixmap(logo.scaled(168, 102, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    layout->addWidget(brand, 0, Qt::AlignHCenter);

    layout->addSpacing(14);
    nav_new_simulation =
        startup_nav_button(QStringLiteral("New Replay\nStart a new simulation session"), QStyle::SP_MediaPlay, true);
    nav_continue_session = startup_nav_button(QStringLiteral("Continue Session\nResume your last session"),
                                              QStyle::SP_BrowserReload, false);
    nav_historical_data = startup_nav_button(QStringLiteral("Historical Data Manager\nDownload/import market data"),
                                             QStyle::SP_DriveHDIcon, false);
    layout->addWidget(nav_new_simulation);
    layout->addWidget(nav_continue_session);
    layout->addWidget(nav_historical_data);

    layout->addSpacing(14);
    layout->addWidget(label(QStringLiteral("SYSTEM"), "StartupMuted"));
    layout->addWidget(startup_nav_button(QStringLiteral("Settings\nApplication preferences"),
                                         QStyle::SP_FileDialogDetailedView, false));
    layout->addWidget(startup_nav_button(QStringLiteral("Help && Docs\nUser guide and support"),
                                         QStyle::SP_MessageBoxQuestion, false));

    layout->addStretch(1);
    nav_exit = startup_nav_button(QStringLiteral("Exit\nClose the application"), QStyle::SP_DialogCloseButton, false);
    layout->addWidget(nav_exit);

    QFrame* version = frame("StartupVersionPanel");
    auto* version_layout = new QVBoxLayout(version);
    version_layout->setContentsMargins(16, 14, 16, 14);
    version_layout->setSpacing(7);
    version_layout->addWidget(label(QStringLiteral("Application Version"), "VersionInfo"));
    version_layout->addWidget(label(QStringLiteral("v") + qs(APP_VERSION), "RecentSymbol"));
    layout->addWidget(version);
    return sidebar;
}

QWidget* StartupWindow::build_startup_content() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(12);
    layout->addWidget(build_workflow_header());
    layout->addWidget(build_primary_actions_panel());
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(build_downloaded_markets_panel(), 1);
    row->addWidget(build_recent_datasets_panel(), 1);
    layout->addLayout(row);
    layout->addWidget(build_recent_sessions_panel(), 1);
    layout->addLayout(build_statistics_strip());
    return content;
}

QWidget* StartupWindow::build_workflow_header() {
    QFrame* header = frame("LaunchPanel");
    header->setMinimumHeight(92);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(label(QStringLiteral("STARTUP DASHBOARD"), "StartupEyebrow"));
    left->addWidget(label(QStringLiteral("Ready to Replay"), "StartupTitle"));
    left->addWidget(label(qs(app::startup_next_step_text(storage_available_, datasets_.size(), sessions_.size(),
                                                         storage_message_)),
                          "StartupTagline", true));
    layout->addLayout(left, 1);

    const StorageSummary summary =
        app::storage_summary(listed_datasets_,
                             repository_ != nullptr ? repository_->storage_path() : std::filesystem::path());
    QFrame* card = frame("StartupStatCard");
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(14, 12, 14, 12);
    card_layout->setSpacing(4);
    card_layout->addWidget(label(QStringLiteral("Storage Used"), "StartupStatLabel"));
    const bool readable = repository_ != nullptr && repository_->storage_status().readable;
    card_layout->addWidget(label(readable ? qs(summary.used) : QStringLiteral("Unavailable"),
                                 "StartupStatValue"));
    card_layout->addWidget(
        label(qs(summary.free) + QStringLiteral(" free - ") + qs(summary.folder_label), "StartupStatSubLabel", true));
    layout->addWidget(card);
    return header;
}

QWidget* StartupWindow::build_primary_actions_panel() {
    QFrame* panel = frame("RecentContainer");
    panel->setMaximumHeight(132);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(8);
    layout->addWidget(label(QStringLiteral("Start Work"), "StartupSectionTitle"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    btn_new_simulation =
        startup_action_button(QStringLiteral("New Replay\nCreate a replay session from available market data"));
    btn_continue_session =
        startup_action_button(QStringLiteral("Continue Session\nOpen an existing saved replay session"));
    btn_historical_data =
        startup_action_button(QStringLiteral("Historical Data Manager\nDownload, import, verify, or remove datasets"));
    row->addWidget(btn_new_simulation, 1);
    row->addWidget(btn_continue_session, 1);
    row->addWidget(btn_historical_data, 1);
    layout->addLayout(row);
    return panel;
}

QWidget* StartupWindow::build_downloaded_markets_panel() {
    QFrame* panel = frame("RecentContainer");
    panel->setMinimumHeight(204);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Downloaded Markets"), "StartupSectionTitle"));
    header->addStretch(1);
    auto* open = new QPushButton(QStringLiteral("Open Data Manager  >"));
    open->setObjectName(QStringLiteral("StartupSecondaryAction"));
    open->setCursor(Qt::PointingHandCursor);
    connect(open, &QPushButton::clicked, this, tav::ui::guarded("Launcher Open Data Manager", [this] {
                open_historical_data();
            }));
    header->addWidget(open);
    layout->addLayout(header);
    for (const MarketStatusRow& row : app::market_status_rows(datasets_)) {
        layout->addWidget(market_status_row(row));
    }
    layout->addStretch(1);
    return panel;
}

QWidget* StartupWindow::market_status_row(const MarketStatusRow& row) {
    QFrame* widget = frame("RecentRow");
    widget->setMinimumHeight(38);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 5, 12, 5);
    layout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(qs(row.market), "RecentSymbol"));
    texts->addWidget(label(qs(row.detail), "RecentMeta", true));
    layout->addLayout(texts, 1);
    layout->addWidget(label(QString::number(row.count), "StartupStatValue"), 0, Qt::AlignVCenter);
    layout->addWidget(label(qs(row.status), row.count > 0 ? "RecentBadgeSuccess" : "RecentBadgeWarning"), 0,
                      Qt::AlignVCenter);
    return widget;
}

QWidget* StartupWindow::build_recent_datasets_panel() {
    QFrame* panel = frame("RecentContainer");
    panel->setMinimumHeight(204);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(6);
    layout->addWidget(label(QStringLiteral("Recent Data"), "StartupSectionTitle"));
    if (datasets_.empty()) {
        layout->addWidget(empty_state(QStringLiteral("No downloaded or imported datasets found."),
                                      QStringLiteral("Use Historical Data Manager before starting a replay.")));
    } else {
        for (const auto& dataset : recent_datasets(datasets_, 3)) {
            layout->addWidget(dataset_row(dataset));
        }
    }
    layout->addStretch(1);
    return panel;
}

QWidget* StartupWindow::dataset_row(const storage::MarketDatasetInfo& dataset) {
    QFrame* widget = frame("RecentRow");
    widget->setMinimumHeight(46);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(qs(dataset.symbol) + QStringLiteral(" - ") + qs(dataset.display_type()), "RecentSymbol"));
    texts->addWidget(label(qs(dataset.available_history()) + QStringLiteral(" - ") +
                               qs(providers::provider_display_name(dataset.provider)) +
                               QStringLiteral(" - ") + qs(dataset.storage_used()),
                           "RecentMeta", true));
    layout->addLayout(texts, 1);
    layout->addWidget(label(qs(dataset.timeframe), "RecentBadge"), 0, Qt::AlignVCenter);
    return widget;
}

QWidget* StartupWindow::build_recent_sessions_panel() {
    QFrame* panel = frame("RecentContainer");
    panel->setMinimumHeight(146);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Recent Sessions"), "StartupSectionTitle"));
    header->addStretch(1);
    auto* view_all = new QPushButton(QStringLiteral("View All Sessions  >"));
    view_all->setObjectName(QStringLiteral("StartupSecondaryAction"));
    view_all->setCursor(Qt::PointingHandCursor);
    connect(view_all, &QPushButton::clicked, this, tav::ui::guarded("Launcher View All Sessions", [this] {
                if (actions_ != nullptr) {
                    actions_->load_saved_simulation();
                }
            }));
    header->addWidget(view_all);
    layout->addLayout(header);
    if (sessions_.empty()) {
        layout->addWidget(empty_state(QStringLiteral("No recent replay sessions."),
                                      QStringLiteral("Saved sessions will appear here after you create or load one.")));
    } else {
        auto* columns = new QHBoxLayout;
        columns->setContentsMargins(10, 0, 6, 0);
        columns->setSpacing(14);
        const std::array<std::pair<const char*, int>, 5> titles{
            {{"Session", 160}, {"Type", 70}, {"Last Modified", 100}, {"Location", 140}, {"Status", 70}}};
        for (const auto& [title, stretch] : titles) {
            columns->addWidget(label(QString::fromLatin1(title), "StartupTableHeader"), stretch);
        }
        layout->addLayout(columns);
        for (std::size_t i = 0; i < sessions_.size() && i < 4; ++i) {
            layout->addWidget(recent_session_file_row(sessions_[i]));
        }
    }
    layout->addStretch(1);
    return panel;
}

QWidget* StartupWindow::recent_session_file_row(const SessionFile& file) {
    const SessionRowTexts texts = session_row_texts(file);
    QFrame* widget = frame("RecentRow");
    widget->setMinimumHeight(50);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(10, 8, 6, 8);
    layout->setSpacing(14);
    QLabel* type = label(texts.type, "RecentBadge", true);
    type->setAlignment(Qt::AlignCenter);
    QLabel* status = label(QStringLiteral("Available"), "RecentBadgeSuccess", true);
    status->setAlignment(Qt::AlignCenter);
    layout->addWidget(label(texts.name, "RecentSymbol", true), 160);
    layout->addWidget(type, 70);
    layout->addWidget(label(texts.modified, "RecentMeta", true), 100);
    layout->addWidget(label(texts.location, "RecentMeta", true), 140);
    layout->addWidget(status, 70);
    return widget;
}

QWidget* StartupWindow::empty_state(const QString& title, const QString& detail) {
    QFrame* widget = frame("RecentRow");
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    layout->addWidget(label(title, "RecentSymbol"));
    layout->addWidget(label(detail, "RecentMeta", true));
    return widget;
}

QHBoxLayout* StartupWindow::build_statistics_strip() {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    const StorageSummary summary =
        app::storage_summary(listed_datasets_,
                             repository_ != nullptr ? repository_->storage_path() : std::filesystem::path());
    row->addWidget(stat_card(QStringLiteral("DB"), QStringLiteral("Datasets"), QString::number(datasets_.size()),
                             QStringLiteral("Downloaded/imported"), QStringLiteral("#1687FF")),
                   1);
    row->addWidget(stat_card(QStringLiteral("SY"), QStringLiteral("Symbols"),
                             QString::number(distinct_symbol_count(datasets_)), QStringLiteral("With local data"),
                             QStringLiteral("#22D376")),
                   1);
    row->addWidget(stat_card(QStringLiteral("SS"), QStringLiteral("Saved Sessions"), QString::number(sessions_.size()),
                             QStringLiteral("Available locally"), QStringLiteral("#986BFF")),
                   1);
    row->addWidget(stat_card(QStringLiteral("DS"), QStringLiteral("Storage Used"), qs(summary.used),
                             QStringLiteral("Market data files"), QStringLiteral("#FF9F32")),
                   1);
    return row;
}

QWidget* StartupWindow::stat_card(const QString& badge, const QString& label_text, const QString& value,
                                  const QString& sub_label, const QString& colour) {
    QFrame* card = frame("StartupStatCard");
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    auto* badge_label = new QLabel(badge);
    badge_label->setFixedSize(50, 50);
    badge_label->setAlignment(Qt::AlignCenter);
    const QColor base(colour);
    badge_label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background-color: %2; border: 1px solid %3; border-radius: 25px; "
                       "font-size: 15px; font-weight: 800; }")
            .arg(base.name(), base.darker(360).name(), base.darker(190).name()));
    layout->addWidget(badge_label);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(label_text, "StartupStatLabel"));
    texts->addWidget(label(value, "StartupStatValue"));
    texts->addWidget(label(sub_label, "StartupStatSubLabel"));
    layout->addLayout(texts, 1);
    return card;
}

}  // namespace tav::app
