// setup/ui/SimulationSetupWindow.hpp
//
// The top-level window in which a new replay is configured. It hosts the
// replay setup wizard over its one ReplaySetupContext, owns every settings
// control the SimulationConfig is built from (partly on its tabbed settings
// form, partly lent to the wizard's account step), keeps the library dataset
// list, wires challenges, news and leverage to their services, and hands the
// finished configuration to the simulation start.
//
// Every slot runs behind the interface's exception boundary: a failing user
// command logs its details and shows one fixed, readable warning; a failing
// background refresh only logs and keeps what the window showed.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setup/DataSelectionView.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/ReplayRuntimePort.hpp"
#include "setup/ReplaySetupContext.hpp"
#include "setup/SimulationConfig.hpp"
#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/ReplaySetupWizard.hpp"
#include "setup/ui/SetupWindowServices.hpp"
#include "setup/ui/WizardPages.hpp"
#include "storage/DataManager.hpp"
#include "storage/DataRepository.hpp"
#include "ui/AdaptiveWorkspaceController.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSettings;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace tav::setup_ui {

class TickCsvLoadController;
class WatermarkedSetupFrame;

inline constexpr const char* SETUP_WINDOW_TITLE = "Tavrello \u2014 Replay Setup";
inline constexpr const char* REPLAY_SETUP_INCOMPLETE_TITLE = "Replay Setup Incomplete";
inline constexpr const char* DATASET_NOT_RESOLVED_MESSAGE = "The selected dataset could not be resolved.";
inline constexpr const char* DATASET_LOAD_FAILED_TITLE = "Dataset Load Failed";
inline constexpr const char* NO_DATA_LOADED_TITLE = "No Data Loaded";
inline constexpr const char* NO_DATA_LOADED_MESSAGE = "Load a downloaded dataset before starting a simulation.";
inline constexpr const char* NO_CHALLENGES_ENTRY = "No challenges configured";
inline constexpr const char* PROP_FIRM_MODE = "Prop Firm Challenge";
inline constexpr const char* PROP_FIRM_NOTE = "Account settings are controlled by the active Prop Firm Challenge.";
//! The warning of a user command that failed behind the exception boundary.
inline constexpr const char* COMMAND_FAILED_TITLE = "Replay Setup";

//! The fixed text of a failed user command; the details are in the log.
[[nodiscard]] QString command_failure_text(const QString& action);

class SimulationSetupWindow : public QMainWindow,
                              public setup::DataSelectionView,
                              public ReplaySetupWizardHost,
                              public AccountStepHost,
                              public ui::AdaptiveBreakpointTarget {
    Q_OBJECT
public:
    struct Collaborators {
        storage::DataRepository* repository = nullptr;
        storage::DataManager* data_manager = nullptr;
        setup::ReplayDataLoader* loader = nullptr;
        setup::ReplayRuntimePort* runtime = nullptr;
        SetupWindowServices* services = nullptr;
        //! The geometry store; Qt's per-user "WorkspaceLayout" store when null.
        QSettings* layout_settings = nullptr;
        //! The wizard's pages; replay_setup_page_factory over the repository and the services when unset.
        std::optional<WizardPageFactory> pages;
        //! The symbol step's favourites as an INI file; Qt's per-user store when empty.
        QString symbol_favorites_file;
        //! The application logo for the watermark; none when empty or unreadable.
        QString logo_path;
    };

    using MessagePresenter =
        std::function<void(setup::MessageKind kind, const QString& title, const QString& text)>;
    //! Asks for a file: (title, filter) -> path, nothing when cancelled.
    using FileChooser = std::function<std::optional<QString>(const QString& title, const QString& filter)>;

    //! Every collaborator but the settings and pages must be given and outlive the window.
    explicit SimulationSetupWindow(Collaborators collaborators, QWidget* parent = nullptr);
    ~SimulationSetupWindow() override;

    //! Replaces the modal message boxes (tests, embedding).
    void set_message_presenter(MessagePresenter presenter) { presenter_ = std::move(presenter); }
    void set_file_chooser(FileChooser chooser) { file_chooser_ = std::move(chooser); }

    // --- Operations ------------------------------------------------------------
    [[nodiscard]] setup::SimulationConfig simulation_config();
    //! The news and notification fields as the controls give them, over the selection's identity texts.
    [[nodiscard]] setup::SimulationConfig news_config() const;
    [[nodiscard]] core::LocalTime selected_start_datetime() const;
    [[nodiscard]] core::LocalTime selected_end_datetime() const;
    void refresh_library_datasets();
    void dataset_selection_changed();
    void replay_type_changed();
    void reset_form();
    void reset_loaded_dataset();
    bool sync_replay_setup_context_to_legacy_controls();
    void launch_replay_from_wizard();
    void show_legacy_setup_after_market();
    //! The reopening for a new replay: resets the form, refreshes the list, shows the window.
    void open_for_new_replay();
    void open_historical_data() override;
    void open_news_manager();
    //! The "News Alerts" dialog: the chart-marker and notification settings, which the
    //! simulation is started and saved with; modal until closed.
    void open_news_alerts();
    //! The dialog while it is open, else null.
    [[nodiscard]] QDialog* news_alerts_dialog() const noexcept { return news_alerts_dialog_; }
    void open_challenge_configuration() override;
    void refresh_challenge_selector();
    void apply_challenge_setup_update(const ChallengeSetupUpdate& update);
    void set_account_leverage(int leverage);
    [[nodiscard]] int selected_leverage() const;
    void load_saved_simulation();
    void apply_adaptive_breakpoint(const QString& breakpoint) override;
    //! The form's "Start Simulation": loads the selected data when nothing is
    //! loaded yet, then hands the configuration to the simulation start.
    void start_simulation();
    void load_selected_library_data();
    void browse_csv();

    [[nodiscard]] setup::ReplaySetupContext& setup_context() noexcept { return context_; }
    [[nodiscard]] ReplaySetupWizard* wizard() const noexcept { return wizard_; }
    [[nodiscard]] bool account_under_challenge_control() const noexcept { return challenge_control_; }

    // --- Controls (public for the account step and tests) -------------------------
    QComboBox* data_source_combo = nullptr;
    QComboBox* replay_mode_combo = nullptr;
    QComboBox* library_dataset_combo = nullptr;
    QLabel* dataset_type_value = nullptr;
    QLabel* symbol_value = nullptr;
    QLabel* available_range_value = nullptr;
    QComboBox* timeframe_combo = nullptr;
    QPushButton* btn_load_library_data = nullptr;
    QPushButton* btn_open_historical_data = nullptr;
    QLabel* no_downloaded_data_label = nullptr;
    QComboBox* mode_combo = nullptr;
    QComboBox* challenge_selector = nullptr;
    QPushButton* configure_challenge_button = nullptr;
    QDateEdit* start_date_edit = nullptr;
    QDateEdit* end_date_edit = nullptr;
    QSpinBox* replay_speed_input = nullptr;
    QCheckBox* show_news_markers_checkbox = nullptr;
    QCheckBox* show_high_impact_checkbox = nullptr;
    QCheckBox* show_medium_impact_checkbox = nullptr;
    QCheckBox* show_low_impact_checkbox = nullptr;
    QCheckBox* show_holidays_checkbox = nullptr;
    QCheckBox* enable_news_notifications_checkbox = nullptr;
    QComboBox* news_notification_impact_combo = nullptr;
    QCheckBox* enable_news_countdown_checkbox = nullptr;
    QCheckBox* enable_news_release_alerts_checkbox = nullptr;
    QCheckBox* countdown_15m_checkbox = nullptr;
    QCheckBox* countdown_10m_checkbox = nullptr;
    QCheckBox* countdown_5m_checkbox = nullptr;
    QCheckBox* countdown_1m_checkbox = nullptr;
    QCheckBox* countdown_30s_checkbox = nullptr;
    QSpinBox* news_notification_duration_input = nullptr;
    QComboBox* news_notification_position_combo = nullptr;
    QCheckBox* news_notification_sound_checkbox = nullptr;
    QSpinBox* news_notification_history_size_input = nullptr;
    QPushButton* clear_news_notification_history_button = nullptr;
    QDoubleSpinBox* initial_balance_input = nullptr;
    QComboBox* currency_combo = nullptr;
    QComboBox* leverage_input = nullptr;
    QDoubleSpinBox* margin_call_level_input = nullptr;
    QDoubleSpinBox* stop_out_level_input = nullptr;
    QLabel* prop_firm_account_note = nullptr;
    QRadioButton* spread_variable_radio = nullptr;
    QRadioButton* spread_fixed_radio = nullptr;
    QRadioButton* spread_zero_radio = nullptr;
    QDoubleSpinBox* spread_input = nullptr;
    QCheckBox* enable_commission_checkbox = nullptr;
    QComboBox* commission_type_combo = nullptr;
    QDoubleSpinBox* commission_input = nullptr;
    QCheckBox* enable_slippage_checkbox = nullptr;
    QComboBox* slippage_mode_combo = nullptr;
    QDoubleSpinBox* slippage_input = nullptr;
    QCheckBox* enable_swap_checkbox = nullptr;
    QDoubleSpinBox* long_swap_input = nullptr;
    QDoubleSpinBox* short_swap_input = nullptr;
    QComboBox* timezone_combo = nullptr;
    QCheckBox* enable_news_checkbox = nullptr;
    QLabel* news_status_value = nullptr;
    QLabel* news_coverage_value = nullptr;
    QLabel* news_last_updated_value = nullptr;
    QPushButton* btn_news_manager = nullptr;
    QPushButton* btn_news_alerts = nullptr;
    QPushButton* btn_browse_csv = nullptr;
    QLabel* csv_path_value = nullptr;
    QProgressBar* download_progress = nullptr;
    QPushButton* btn_start_simulation = nullptr;

    [[nodiscard]] QStackedWidget* page_stack() const noexcept { return stack_; }
    [[nodiscard]] QWidget* settings_form() const noexcept { return form_; }
    [[nodiscard]] QTabWidget* settings_tabs() const noexcept { return tabs_; }
    [[nodiscard]] WatermarkedSetupFrame* watermark_frame() const noexcept { return frame_; }
    [[nodiscard]] QWidget* challenge_row() const noexcept { return challenge_row_; }
    [[nodiscard]] const AccountStepCaptions& account_captions() const noexcept { return captions_; }
    //! The news option controls with their captions, shown only while news is enabled.
    [[nodiscard]] const std::vector<QWidget*>& news_option_widgets() const noexcept { return news_options_; }

    // --- DataSelectionView -----------------------------------------------------------
    [[nodiscard]] std::string current_dataset_path() const override;
    [[nodiscard]] std::string replay_mode() const override;
    [[nodiscard]] std::string timezone_name() const override;
    void show_timezone(const std::string& name) override;
    [[nodiscard]] std::optional<core::LocalTime> picked_start() const override;
    void show_message(setup::MessageKind kind, std::string_view title, std::string_view text) override;
    void show_file_label(const std::string& text) override;
    void show_symbol(const std::string& symbol) override;
    void show_dataset_type(const std::string& display_type) override;
    void show_timeframe(const std::string& timeframe) override;
    void show_range(const std::string& text) override;
    [[nodiscard]] setup::DatePickers date_pickers() const override;
    void set_date_pickers(const setup::DatePickers& pickers) override;
    void set_start_enabled(bool enabled) override;
    void apply_tick_csv_loading(const setup::TickCsvLoadingControls& controls) override;
    //! Lists the loaded file on the wizard's dataset step and selects it there.
    void local_data_loaded(const std::string& path) override;
    //! A modal text box titled "Local Data Symbol".
    [[nodiscard]] std::optional<std::string> ask_local_data_symbol(const std::string& file_name,
                                                                   const std::string& suggested) override;

    //! The locally loaded file as the wizard lists it; nothing before a local load or after a reset.
    [[nodiscard]] const std::optional<storage::MarketDatasetInfo>& local_dataset() const noexcept {
        return local_dataset_;
    }

    // --- AccountStepHost -----------------------------------------------------------
    [[nodiscard]] AccountStepControls account_step_controls() override;
    void account_step_captions_ready(const AccountStepCaptions& captions) override;
    [[nodiscard]] int account_step_leverage() const override { return selected_leverage(); }
    [[nodiscard]] bool account_step_leverage_supported(int leverage) const override;
    void account_step_apply_switch_states() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void create_controls();
    QWidget* build_form();
    QWidget* build_data_tab();
    QWidget* build_replay_tab();
    QWidget* build_trading_tab();
    QWidget* build_account_tab();
    void connect_controls();
    //! Connects a user command behind the exception boundary.
    template <class Sender, class Signal, class Body>
    void connect_command(Sender* sender, Signal signal, const QString& action, Body body);
    void run_command(const QString& action, const std::function<void()>& body);
    void reset_dataset_labels();
    void set_pickers_enabled(bool enabled);
    void mode_changed();
    void set_challenge_control(bool under_control);
    void copy_challenge_account_values();
    void challenge_picked();
    void restore_manager_challenge_selection();
    void apply_challenge_update_now(const ChallengeSetupUpdate& update);
    void leverage_picked();
    void update_switch_visibility();
    void news_enabled_changed();
    void reconfigure_news_notifications();
    void fill_news_fields(setup::SimulationConfig& config) const;
    [[nodiscard]] std::vector<storage::MarketDatasetInfo> listed_datasets();
    //! The library's datasets and, after a local load, the loaded file.
    [[nodiscard]] setup::WizardLibrarySource wizard_library();
    //! The wizard's selection: the loaded local file or a library dataset; nothing when neither.
    [[nodiscard]] std::optional<storage::MarketDatasetInfo> wizard_dataset() const;
    //! The wizard's replay, account and news choices copied onto the controls.
    void apply_wizard_choices();

    storage::DataRepository& repository_;
    storage::DataManager& data_manager_;
    setup::ReplayDataLoader& loader_;
    setup::ReplayRuntimePort& runtime_;
    SetupWindowServices& services_;
    setup::ReplaySetupContext context_;
    MessagePresenter presenter_;
    FileChooser file_chooser_;

    bool challenge_control_ = false;
    struct SavedAccount {
        double balance = 0.0;
        int leverage = setup::DEFAULT_LEVERAGE;
        QString currency;
    };
    std::optional<SavedAccount> saved_account_;
    std::optional<ChallengeSetupUpdate> held_challenge_update_;
    std::optional<setup::DateBounds> picker_range_;
    std::optional<storage::MarketDatasetInfo> local_dataset_;

    QWidget* central_ = nullptr;
    WatermarkedSetupFrame* frame_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    ReplaySetupWizard* wizard_ = nullptr;
    QWidget* form_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* challenge_caption_ = nullptr;
    QWidget* challenge_row_ = nullptr;
    QButtonGroup* spread_group_ = nullptr;
    std::vector<QWidget*> news_options_;
    //! The news settings panel and the layout it lives in when the alerts dialog is closed.
    QWidget* news_alerts_panel_ = nullptr;
    QVBoxLayout* news_alerts_home_ = nullptr;
    QDialog* news_alerts_dialog_ = nullptr;
    AccountStepCaptions captions_;
    TickCsvLoadController* tick_csv_controller_ = nullptr;
    ui::AdaptiveWorkspaceController* adaptive_ = nullptr;
};

}  // namespace tav::setup_ui
