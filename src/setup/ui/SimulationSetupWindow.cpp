// setup/ui/SimulationSetupWindow.cpp
#include "setup/ui/SimulationSetupWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include "setup/ui/LocalDataPage.hpp"
#include "setup/ui/TickCsvLoadController.hpp"
#include "setup/ui/WatermarkedSetupFrame.hpp"
#include "setup/ui/wizard_step_pages.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {

namespace {

using setup::MessageKind;
using setup::PickerDate;

using tav::ui::qs;

QDate setup_window_to_qdate(PickerDate date) {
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

}  // namespace

QString command_failure_text(const QString& action) {
    return QStringLiteral("%1 could not be completed.\n\nThe details were written to the log. Review the replay "
                          "setup and try again.")
        .arg(action);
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

// --- Picked dates ------------------------------------------------------------------------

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
            edit->setDateRange(setup_window_to_qdate(pickers.range->first), setup_window_to_qdate(pickers.range->last));
        } else {
            edit->clearMinimumDate();
            edit->clearMaximumDate();
        }
    }
    start_date_edit->setDate(setup_window_to_qdate(pickers.start));
    end_date_edit->setDate(setup_window_to_qdate(pickers.end));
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
