// setup/ui/ReplaySettingsPage.hpp
//
// Step 4 of the replay setup wizard: how the chosen dataset is replayed. The
// replay engine the dataset allows, a start date inside its coverage and a
// start time, the timeframe, the speed and three display options; every
// change is written into the shared context and validated at once.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/WizardPages.hpp"
#include "setup/ui/wizard_context_card.hpp"
#include "storage/MarketDatasetInfo.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace tav::setup_ui {

class ReplaySettingsPage final : public ReplaySettingsStepPage {
    Q_OBJECT
public:
    ReplaySettingsPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
                       QWidget* parent = nullptr);

    void refresh_settings() override;
    void show_shared_switches() override;
    [[nodiscard]] QString validation_text() const override;
    //! A speed button's press: selects `speed` (1 outside the choices) and runs the change handler.
    void choose_speed(int speed);

    [[nodiscard]] const std::optional<storage::MarketDatasetInfo>& dataset() const noexcept { return dataset_; }
    [[nodiscard]] const WizardContextCard& context_card() const noexcept { return context_card_; }
    [[nodiscard]] QRadioButton* candle_option() const noexcept { return candle_; }
    [[nodiscard]] QRadioButton* tick_option() const noexcept { return tick_; }
    [[nodiscard]] QDateEdit* start_date_edit() const noexcept { return date_; }
    [[nodiscard]] QTimeEdit* start_time_edit() const noexcept { return time_; }
    [[nodiscard]] QComboBox* timeframe_combo() const noexcept { return timeframe_; }
    [[nodiscard]] QLabel* coverage_label() const noexcept { return coverage_; }
    //! The button of a value of SPEEDS, or nothing.
    [[nodiscard]] QPushButton* speed_button(int speed) const;
    [[nodiscard]] QCheckBox* news_events_checkbox() const noexcept { return news_events_; }
    [[nodiscard]] QCheckBox* news_markers_checkbox() const noexcept { return news_markers_; }
    [[nodiscard]] QCheckBox* auto_scroll_checkbox() const noexcept { return auto_scroll_; }
    [[nodiscard]] QPushButton* advanced_button() const noexcept { return advanced_; }
    [[nodiscard]] QLabel* advanced_note() const noexcept { return advanced_note_; }
    [[nodiscard]] QLabel* validation_label() const noexcept { return validation_; }

private:
    void apply_start_bounds();
    void select_speed(int speed);
    void settings_edited();

    setup::ReplaySetupContext& context_;
    setup::WizardLibrarySource library_;
    std::optional<storage::MarketDatasetInfo> dataset_;
    bool syncing_ = false;
    //! The dataset the stored start date was picked on; empty until the page writes one.
    std::string start_date_dataset_;

    WizardContextCard context_card_;
    QRadioButton* candle_ = nullptr;
    QRadioButton* tick_ = nullptr;
    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QComboBox* timeframe_ = nullptr;
    QLabel* coverage_ = nullptr;
    QButtonGroup* speed_group_ = nullptr;
    std::vector<QPushButton*> speed_buttons_;
    QCheckBox* news_events_ = nullptr;
    QCheckBox* news_markers_ = nullptr;
    QCheckBox* auto_scroll_ = nullptr;
    QPushButton* advanced_ = nullptr;
    QLabel* advanced_note_ = nullptr;
    QLabel* validation_ = nullptr;
};

}  // namespace tav::setup_ui
