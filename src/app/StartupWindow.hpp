// app/StartupWindow.hpp
//
// The launcher: a start-up dashboard with a navigation sidebar, a header with
// the next-step hint and the storage figures, the three primary actions, the
// local market data by market, the most recently updated datasets, the newest
// saved sessions and a strip of statistics. Its content is computed when the
// window is built and again each time it is shown later (after a simulation,
// a download or an import the figures are current). What its actions open
// belongs to the shell and is reached through `LauncherActions`.
#pragma once

#include <QMainWindow>
#include <QIcon>
#include <QMargins>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/launcher_data.hpp"
#include "storage/MarketDatasetInfo.hpp"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QStyle;

namespace tav::storage {
class DataRepository;
}

namespace tav::app {

//! What the launcher's buttons start.
class LauncherActions {
public:
    virtual ~LauncherActions() = default;
    //! New Replay: the simulation setup window.
    virtual void open_simulation_setup() = 0;
    //! Continue Session: asks for a saved simulation file and restores it.
    virtual void load_saved_simulation() = 0;
    //! The Historical Data Manager.
    virtual void open_historical_data() = 0;
};

//! A launcher button of two lines, its name above its hint, both wrapped to
//! the button's width (a push button's own text never wraps and is cut where
//! the button is narrower than the text), with an optional icon at the left.
//! Clicks on the texts reach the button.
class LauncherCardButton : public QPushButton {
public:
    LauncherCardButton(const QString& text, const char* text_name, const QMargins& margins, int minimum_height,
                       const QIcon& icon = {}, QWidget* parent = nullptr);
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    static constexpr int MINIMUM_WIDTH = 180;
    int minimum_height_;
};

class StartupWindow : public QMainWindow {
    Q_OBJECT
public:
    //! `repository` may be null (no library: unavailable storage). Both
    //! pointers must outlive the window.
    StartupWindow(storage::DataRepository* repository, std::filesystem::path sessions_directory,
                  LauncherActions* actions, QWidget* parent = nullptr);

    // --- Data queries, recomputed on every call -------------------------------
    [[nodiscard]] std::vector<storage::MarketDatasetInfo> repository_datasets() const;
    [[nodiscard]] bool storage_available() const;
    [[nodiscard]] StorageSummary storage_summary() const;
    [[nodiscard]] std::vector<SessionFile> recent_session_files() const;
    [[nodiscard]] std::vector<MarketStatusRow> market_status_rows() const;
    [[nodiscard]] std::string startup_next_step_text() const;

    void open_historical_data();
    void center_on_screen();
    //! Reads the library and the Sessions folder again and rebuilds the dashboard.
    void refresh_dashboard();

    //! Called once, at the first show (start-up timing).
    void set_first_show_callback(std::function<void()> callback) { first_show_callback_ = std::move(callback); }

    //! Hides the launcher while another window takes over, and gives back its
    //! native window with the screen buffer behind it (a whole window of
    //! pixels); the next show makes them again.
    void hide_and_release();

    QPushButton* nav_new_simulation = nullptr;
    QPushButton* nav_continue_session = nullptr;
    QPushButton* nav_historical_data = nullptr;
    QPushButton* nav_exit = nullptr;
    QPushButton* btn_new_simulation = nullptr;
    QPushButton* btn_continue_session = nullptr;
    QPushButton* btn_historical_data = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* build_startup_sidebar();
    QWidget* build_startup_content();
    QWidget* build_workflow_header();
    QWidget* build_primary_actions_panel();
    QWidget* build_downloaded_markets_panel();
    QWidget* build_recent_datasets_panel();
    QWidget* build_recent_sessions_panel();
    QHBoxLayout* build_statistics_strip();

    QPushButton* startup_nav_button(const QString& text, int standard_icon, bool checked);
    QPushButton* startup_action_button(const QString& text);
    QWidget* stat_card(const QString& badge, const QString& label, const QString& value, const QString& sub_label,
                       const QString& colour);
    QWidget* empty_state(const QString& title, const QString& detail);
    QWidget* market_status_row(const MarketStatusRow& row);
    QWidget* dataset_row(const storage::MarketDatasetInfo& dataset);
    QWidget* recent_session_file_row(const SessionFile& file);
    //! Lists the library for the dashboard: what it holds and why it cannot be written.
    void load_library();
    void wire_actions();
    //! The primary action cards of the current dashboard.
    void wire_primary_actions();
    void connect_launch_actions(QPushButton* new_replay, QPushButton* continue_session, QPushButton* historical_data);

    storage::DataRepository* repository_;
    std::filesystem::path sessions_directory_;
    LauncherActions* actions_;
    // The dashboard's figures, as of its last build.
    //! Every dataset file the library lists; what the files take on disk.
    std::vector<storage::MarketDatasetInfo> listed_datasets_;
    //! The listed datasets that hold data: what the dashboard counts and shows.
    std::vector<storage::MarketDatasetInfo> datasets_;
    bool storage_available_ = false;
    //! Why the storage is unavailable, when it is.
    std::string storage_message_;
    std::vector<SessionFile> sessions_;
    bool desktop_geometry_fitted_ = false;
    bool shown_before_ = false;
    QScrollArea* content_scroll_ = nullptr;
    std::function<void()> first_show_callback_;
};

}  // namespace tav::app
