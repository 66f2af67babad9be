// app/ShellReportExporter.cpp
#include "app/ShellReportExporter.hpp"

#include <chrono>
#include <memory>
#include <vector>

#include "app/ShellTradingWorkspace.hpp"
#include "app/shell_constants.hpp"
#include "instruments/price_text.hpp"
#include "journal/AccountAnalytics.hpp"
#include "journal/UniversalReportExport.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::app {

std::string ShellReportExporter::default_export_name(std::string_view kind, std::string_view suffix) {
    const auto now = std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
    return journal::default_export_name(kind, now, suffix);
}

std::filesystem::path ShellReportExporter::write(std::string_view kind, const trading_ui::ReportScopeRequest& request,
                                                 const std::filesystem::path& target, bool overwrite) {
    journal::ReportScope scope;
    scope.name = request.name;
    scope.record_ids = request.record_ids;
    scope.filters = request.filters;
    scope.sort = {request.sort_key, request.sort_direction};
    scope.preserve_record_order = request.preserve_record_order;
    const journal::UniversalReportDataset dataset = current_universal_report(scope);
    if (kind == "package") return journal::export_report_package(dataset, target, overwrite);
    if (kind == "json") return journal::export_json(dataset, target, overwrite);
    if (kind == "html") return journal::export_html(dataset, target, overwrite);
    // The table kinds; the report module refuses any other.
    return journal::export_csv(dataset, kind, target, overwrite);
}

journal::UniversalReportDataset ShellReportExporter::current_universal_report(const journal::ReportScope& scope) const {
    trading_ui::TradingWorkspace& workspace = owner_->workspace();
    const instruments::TradeUiProjection trade_ui = workspace.current_trade_ui_projection();
    const trading::PositionManager& positions = workspace.position_manager();
    const trading::PendingOrderManager& orders = workspace.pending_order_manager();

    static const std::vector<trading::TradeRecord> no_history;
    const trading::TradeHistoryManager* history = workspace.history();
    journal::UniversalReportRequest request;
    request.history_records = trading::build_universal_history(history != nullptr ? history->records() : no_history,
                                                               positions.get_trades(), orders.all_orders(), trade_ui)
                                  .records();

    const std::vector<trading_ui::TradePtr> open = positions.get_open_positions();
    for (const trading_ui::TradePtr& trade : open) {
        if (auto projection = workspace.position_action_projection(trade->trade_id)) {
            request.open_position_records.push_back(std::move(*projection));
        }
    }
    const std::vector<trading_ui::PendingOrderPtr>& pending = orders.pending();
    for (const trading_ui::PendingOrderPtr& order : pending) {
        request.pending_order_records.push_back(trading::PendingOrderActionProjection::from_order(*order, trade_ui));
    }

    const trading::TradeCostReconciliationResult costs = workspace.reconciled_trade_costs();
    const std::optional<core::UtcTime> replay_time = workspace.ports().replay_view->session_reference_time();
    request.account_snapshot = journal::AccountAnalyticsSnapshot::from_canonical(
        workspace.account_manager(), workspace.current_margin_snapshot(), open, pending, &costs, replay_time);
    // The account booked the opening commission of the positions still open;
    // the history rows carry it only once they close: the report says so.
    core::Decimal not_in_history;
    for (const trading_ui::TradePtr& trade : open) not_in_history += trading::opening_commission_not_in_history(*trade);
    if (!not_in_history.is_zero()) {
        request.account_snapshot.data_quality.push_back(journal::open_position_commission_note(
            instruments::format_account_money(not_in_history, request.account_snapshot.account_currency)));
    }
    request.scope = scope;
    if (replay_time) request.replay_context_time = storage::TimeValue(*replay_time);
    request.application_version = std::string(APP_VERSION);
    return journal::build_universal_report(std::move(request));
}

}  // namespace tav::app
