// setup/ui/AccountTradingEnvironmentPage.hpp
//
// Step 6 of the replay setup wizard: the account, execution costs, market
// environment and account profile. Apart from its own profile list the
// inputs are the setup window's controls, which the page lays out once and
// keeps for the window's life; the window still builds the configuration
// from them. Every change of a watched control, whichever step is shown, is
// copied into the shared context and validated.
#pragma once

#include <QString>

#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/WizardPages.hpp"
#include "setup/ui/wizard_context_card.hpp"

class QComboBox;
class QLabel;

namespace tav::setup_ui {

class AccountTradingEnvironmentPage final : public AccountStepPage {
    Q_OBJECT
public:
    //! `host` (the setup window) must outlive the page.
    AccountTradingEnvironmentPage(setup::ReplaySetupContext& context, AccountStepHost& host,
                                  setup::WizardLibrarySource library, QWidget* parent = nullptr);

    void refresh_page() override;
    [[nodiscard]] QString validation_text() const override;

    [[nodiscard]] const WizardContextCard& context_card() const noexcept { return context_card_; }
    [[nodiscard]] QComboBox* profile_list() const noexcept { return profile_list_; }
    [[nodiscard]] QLabel* profile_label() const noexcept { return profile_label_; }
    [[nodiscard]] QLabel* market_note() const noexcept { return market_note_; }
    [[nodiscard]] QLabel* validation_label() const noexcept { return validation_; }

private:
    void build_cards(QWidget& page, AccountStepCaptions& captions);
    void connect_watched_controls();
    void settings_edited();

    setup::ReplaySetupContext& context_;
    AccountStepHost& host_;
    setup::WizardLibrarySource library_;
    AccountStepControls controls_;
    bool syncing_ = false;

    WizardContextCard context_card_;
    QComboBox* profile_list_ = nullptr;
    QLabel* profile_label_ = nullptr;
    QLabel* market_note_ = nullptr;
    QLabel* validation_ = nullptr;
};

}  // namespace tav::setup_ui
