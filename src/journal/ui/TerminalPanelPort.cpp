// journal/ui/TerminalPanelPort.cpp
#include "journal/ui/TerminalPanelPort.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "journal/ui/TerminalJournalViews.hpp"

namespace tav::journal {

core::Json terminal_account_mapping(const trading_ui::TerminalAccountSummary& summary) {
    return core::Json{
        {"current_pnl", summary.current_pnl},
        {"unrealized_pl", summary.unrealized_pl},
        {"realized_pl", summary.realized_pl},
        {"balance", summary.balance},
        {"equity", summary.equity},
        {"risk_percent", summary.risk_percent},
        {"used_margin", summary.used_margin},
        {"free_margin", summary.free_margin},
        {"margin_level", summary.margin_level},
        {"total_costs", summary.total_costs},
        {"account_currency", summary.account_currency},
        {"open_position_count", summary.open_position_count},
        {"pending_order_count", summary.pending_order_count},
    };
}

core::Json terminal_statistics_mapping(const trading_ui::SessionStatistics& statistics) {
    return core::Json{
        {"trades_today", statistics.trades_today},
        {"wins_today", statistics.wins_today},
        {"losses_today", statistics.losses_today},
        {"todays_win_rate", statistics.todays_win_rate},
        {"todays_net_profit", statistics.todays_net_profit},
        {"todays_average_rr", statistics.todays_average_rr},
    };
}

namespace {

std::vector<JournalEntry> terminal_journal_entries(const std::vector<trading_ui::JournalEntryView>& views) {
    std::vector<JournalEntry> entries;
    entries.reserve(views.size());
    for (const trading_ui::JournalEntryView& view : views) {
        JournalEntry entry;
        entry.trade_id = view.trade_id;
        entry.order_number = view.order_number;
        entry.exit_time = view.exit_time;
        entry.direction = view.direction;
        entry.profit_loss = view.profit_loss;
        entry.rr = view.rr;
        entry.setup_tag = view.setup_tag;
        entry.mistake_tag = view.mistake_tag;
        entry.notes = view.notes;
        entry.screenshot_path = view.screenshot_path;
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

void TerminalPanelPort::refresh(const trading_ui::TerminalRefresh& refresh) {
    if (!panel_) {
        return;
    }
    // The hidden views read the journal once, whichever asks first.
    auto journal = std::make_shared<std::optional<std::vector<JournalEntry>>>();
    const auto entries = [journal, source = refresh.journal_entries]() -> const std::vector<JournalEntry>& {
        if (!*journal) *journal = terminal_journal_entries(source ? source() : std::vector<trading_ui::JournalEntryView>{});
        return **journal;
    };
    TerminalHiddenViewSources hidden;
    hidden.journal_entries = [entries] { return entries(); };
    hidden.statistics = [entries, read_history = refresh.read_history, session = refresh.session_statistics] {
        const trading_ui::SessionStatistics figures = session ? session() : trading_ui::SessionStatistics{};
        core::Json mapping = core::Json::object();
        const auto compute = [&](const std::vector<trading::TradeRecord>& records) {
            mapping = terminal_statistics_mapping(&records, entries(), figures);
        };
        if (read_history) {
            read_history(compute);
        } else {
            compute({});
        }
        return mapping;
    };
    panel_->refresh(refresh.open_positions, TerminalHistoryInput{refresh.history_rows, refresh.history_changes},
                    std::move(hidden), TerminalSessionIds{refresh.session_trade_generation, refresh.session_trade_ids},
                    TerminalAccountInput(terminal_account_mapping(refresh.account_summary)), refresh.pending_orders);
}

void TerminalPanelPort::refresh_open_trades_only(const std::vector<trading_ui::TradePtr>& open_positions,
                                                 const std::vector<trading_ui::PendingOrderPtr>& pending_orders,
                                                 const trading_ui::TerminalAccountSummary& summary) {
    if (panel_) {
        panel_->refresh_open_trades_only(open_positions, pending_orders,
                                         TerminalAccountInput(terminal_account_mapping(summary)));
    }
}

void TerminalPanelPort::refresh_account_summary_only(const trading_ui::TerminalAccountSummary& summary) {
    if (panel_) {
        panel_->refresh_account_summary_only(TerminalAccountInput(terminal_account_mapping(summary)));
    }
}

void TerminalPanelPort::set_active_trade_id(const std::optional<std::string>& trade_id) {
    if (panel_) {
        panel_->set_active_trade_id(trade_id);
    }
}

void TerminalPanelPort::add_journal_message(const std::string& line) {
    if (panel_) {
        panel_->add_journal_message(line);
    }
}

std::optional<instruments::TradeUiProjection> TerminalPanelPort::trade_ui_projection() const {
    return panel_ ? panel_->trade_ui() : std::nullopt;
}

void TerminalPanelPort::set_trade_ui_projection(const instruments::TradeUiProjection& projection) {
    if (panel_) {
        panel_->set_trade_ui_projection(projection);
    }
}

std::vector<std::pair<std::string, std::string>> TerminalPanelPort::history_filters() const {
    return panel_ ? panel_->history_filters() : std::vector<std::pair<std::string, std::string>>{};
}

std::string TerminalPanelPort::performance_scope_text() const {
    return panel_ ? panel_->performance_scope_text() : std::string();
}

}  // namespace tav::journal
