// journal/ui/TerminalPanelPort.hpp
//
// The terminal panel behind the trading workspace's terminal port: the
// workspace's refresh records become the panel's refresh arguments (the
// account summary and the session statistics as their mappings, key for key).
#pragma once

#include <QPointer>

#include "journal/ui/TerminalPanel.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::journal {

//! The account summary mapping of the workspace's summary record.
[[nodiscard]] core::Json terminal_account_mapping(const trading_ui::TerminalAccountSummary& summary);
//! The statistics mapping of the session statistics.
[[nodiscard]] core::Json terminal_statistics_mapping(const trading_ui::SessionStatistics& statistics);

class TerminalPanelPort final : public trading_ui::TerminalPort {
public:
    //! Does nothing once the panel is gone.
    explicit TerminalPanelPort(TerminalPanel& panel) : panel_(&panel) {}

    void refresh(const trading_ui::TerminalRefresh& refresh) override;
    void refresh_open_trades_only(const std::vector<trading_ui::TradePtr>& open_positions,
                                  const std::vector<trading_ui::PendingOrderPtr>& pending_orders,
                                  const trading_ui::TerminalAccountSummary& summary) override;
    void refresh_account_summary_only(const trading_ui::TerminalAccountSummary& summary) override;
    void set_active_trade_id(const std::optional<std::string>& trade_id) override;
    void add_journal_message(const std::string& line) override;
    [[nodiscard]] std::optional<instruments::TradeUiProjection> trade_ui_projection() const override;
    void set_trade_ui_projection(const instruments::TradeUiProjection& projection) override;
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> history_filters() const override;
    [[nodiscard]] std::string performance_scope_text() const override;

private:
    QPointer<TerminalPanel> panel_;
};

}  // namespace tav::journal
