// setup/ui/MarketPage.hpp
//
// Step 1 of the replay setup wizard: the five market families as cards with
// what the library holds for each, and a guidance banner that points to the
// Historical Data Manager when a market has no data. Choosing a market writes
// it and its default trading product and account currency into the context.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "setup/WizardLibrarySource.hpp"
#include "setup/replay_setup_markets.hpp"
#include "setup/ui/WizardPages.hpp"

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tav::setup_ui {

class ReplayMarketCard;

class MarketPage final : public MarketStepPage {
    Q_OBJECT
public:
    static constexpr const auto& MARKETS = setup::REPLAY_MARKETS;

    MarketPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library, QWidget* parent = nullptr);

    void refresh_market_state() override;
    //! A name outside MARKETS does nothing.
    void select_market(const QString& market, bool emit_signal = true);
    void set_market_columns(int columns) override;
    void set_responsive_density(bool compact) override;
    [[nodiscard]] QAbstractButton* open_data_manager_button() const override;

    [[nodiscard]] const std::vector<ReplayMarketCard*>& cards() const noexcept { return cards_; }
    [[nodiscard]] ReplayMarketCard* card(const QString& market) const;
    [[nodiscard]] QLabel* guidance_label() const noexcept { return guidance_; }
    [[nodiscard]] QGridLayout* card_grid() const noexcept { return grid_; }

private:
    setup::ReplaySetupContext& context_;
    setup::WizardLibrarySource library_;
    std::vector<ReplayMarketCard*> cards_;
    QVBoxLayout* layout_ = nullptr;
    QFrame* help_banner_ = nullptr;
    QFrame* guidance_banner_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* guidance_ = nullptr;
    QPushButton* data_manager_button_ = nullptr;
};

}  // namespace tav::setup_ui
