// setup/ui/TradingModePage.hpp
//
// Step 5 of the replay setup wizard: the three trading modes as cards, the
// chosen mode's summary and, for the prop-firm mode, the challenge profile
// kept by the challenge manager. Choosing any mode makes the step valid; the
// summary step is the one that insists on a challenge.
#pragma once

#include <QString>
#include <array>

#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/SetupWindowServices.hpp"
#include "setup/ui/WizardPages.hpp"
#include "setup/ui/wizard_context_card.hpp"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tav::setup_ui {

class TradingModeCard;

class TradingModePage final : public TradingModeStepPage {
    Q_OBJECT
public:
    //! `challenges` is the challenge manager's port; it must outlive the page.
    TradingModePage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
                    SetupWindowServices& challenges, QWidget* parent = nullptr);

    void refresh_page() override;
    void refresh_challenges() override;
    //! A name that is not one of the three modes is ignored.
    void select_mode(const QString& mode, bool emit_signal = true);
    void clear_selection();

    [[nodiscard]] const WizardContextCard& context_card() const noexcept { return context_card_; }
    [[nodiscard]] TradingModeCard* card(const QString& mode) const;
    [[nodiscard]] QLabel* purpose_value() const noexcept { return purpose_; }
    [[nodiscard]] QLabel* advantages_value() const noexcept { return advantages_; }
    [[nodiscard]] QLabel* limitations_value() const noexcept { return limitations_; }
    [[nodiscard]] QLabel* intended_for_value() const noexcept { return intended_for_; }
    [[nodiscard]] QFrame* prop_firm_options() const noexcept { return prop_firm_; }
    [[nodiscard]] QComboBox* challenge_list() const noexcept { return challenge_list_; }
    [[nodiscard]] QPushButton* configure_challenge_button() const noexcept { return configure_; }

private:
    void apply_challenge_entry();

    setup::ReplaySetupContext& context_;
    setup::WizardLibrarySource library_;
    SetupWindowServices& challenges_;
    WizardContextCard context_card_;
    std::array<TradingModeCard*, 3> cards_{};
    QLabel* purpose_ = nullptr;
    QLabel* advantages_ = nullptr;
    QLabel* limitations_ = nullptr;
    QLabel* intended_for_ = nullptr;
    QFrame* prop_firm_ = nullptr;
    QComboBox* challenge_list_ = nullptr;
    QPushButton* configure_ = nullptr;
};

}  // namespace tav::setup_ui
