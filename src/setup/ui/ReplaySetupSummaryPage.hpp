// setup/ui/ReplaySetupSummaryPage.hpp
//
// Step 7 of the replay setup wizard: every setup value in six summary cards,
// the whole setup validated into critical errors and warnings, and the
// launch decision reported to the wizard. The rules live in
// setup/replay_setup_summary; this page shows their result.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "setup/WizardLibrarySource.hpp"
#include "setup/replay_setup_summary.hpp"
#include "setup/ui/SetupWindowServices.hpp"
#include "setup/ui/WizardPages.hpp"

class QLabel;

namespace tav::setup_ui {

class ReplaySetupSummaryPage final : public SummaryStepPage {
    Q_OBJECT
public:
    //! `challenges` is the challenge manager's port; it must outlive the page.
    ReplaySetupSummaryPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
                           SetupWindowServices& challenges, QWidget* parent = nullptr);

    bool refresh_page() override;
    [[nodiscard]] QStringList critical_errors() const override;
    [[nodiscard]] QStringList warnings() const;

    //! Replaces the time-zone check (tests); the zone database by default.
    void set_zone_check(std::function<bool(const std::string&)> check) { zone_check_ = std::move(check); }

    [[nodiscard]] const std::optional<storage::MarketDatasetInfo>& dataset() const noexcept { return summary_.dataset; }
    //! The value shown in a card's row; empty for an unknown card or row.
    [[nodiscard]] QString row_value(const QString& card, const QString& row) const;
    [[nodiscard]] QLabel* context_line() const noexcept { return context_line_; }
    [[nodiscard]] QLabel* status_label() const noexcept { return status_; }
    [[nodiscard]] QLabel* details_label() const noexcept { return details_; }

private:
    [[nodiscard]] setup::ReplaySetupSummarySources sources() const;

    setup::ReplaySetupContext& context_;
    setup::WizardLibrarySource library_;
    SetupWindowServices& challenges_;
    std::function<bool(const std::string&)> zone_check_;
    setup::ReplaySetupSummary summary_;
    QHash<QString, QLabel*> values_;
    QLabel* context_line_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* details_ = nullptr;
};

}  // namespace tav::setup_ui
