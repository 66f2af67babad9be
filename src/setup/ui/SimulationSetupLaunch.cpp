// setup/ui/SimulationSetupLaunch.cpp
// The dataset library, resetting the form and the roads from a chosen
// dataset to a running replay.
#include "setup/ui/SimulationSetupWindow.hpp"

#include <QFileDialog>
#include <QInputDialog>
#include <algorithm>

#include "core/Log.hpp"
#include "setup/ReplaySetupProductError.hpp"
#include "setup/replay_dataset_loading.hpp"
#include "storage/market_data_library.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {

namespace {

using setup::MessageKind;
using tav::ui::qs;

}  // namespace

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
    data_manager_.clear_source_df();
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
    data_manager_.clear_source_df();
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

}  // namespace tav::setup_ui
