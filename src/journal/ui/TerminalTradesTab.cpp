// journal/ui/TerminalTradesTab.cpp
//
// The "Trades" tab of the terminal panel: one table of the open positions and
// pending orders, its selection kept by identity, in-cell stop-loss and
// take-profit edits, the row buttons and menus, and the pending-order modify
// dialog. Every action goes to a callback; the table changes nothing itself.
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <bit>
#include <map>

#include "journal/ui/PendingOrderModifyDialog.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "ui/TableEmptyState.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/WidgetUpdateBatch.hpp"
#include "ui/production_ux.hpp"
#include "ui/window_status_bar.hpp"

namespace tav::journal {
namespace {

constexpr const char* ROW_TRADE = "trade";
constexpr const char* ROW_PENDING = "pending";
constexpr const char* MODIFY_TITLE = "Modify Pending Order";
constexpr const char* MODIFY_REJECTED = "Pending order update was rejected.";
constexpr std::array<int, TerminalPanel::POSITIONS_COLUMN_COUNT> COLUMN_WIDTHS{190, 78, 78, 86, 92, 102, 92,
                                                                               92,  104, 82, 96, 74, 92, 72};

QString text_of(const std::string& value) {
    return QString::fromStdString(value);
}

//! "partially_closed" gives "Partially Closed"; empty gives "Open".
QString position_status_label(const std::string& state) {
    if (state.empty()) {
        return "Open";
    }
    return tav::ui::title_case(text_of(state).replace('_', ' '));
}

QString pending_status_label(trading::PendingOrderState state) {
    const std::string_view value = core::enum_text(state);
    if (value.empty() || value == "PENDING") {
        return "Pending";
    }
    return tav::ui::title_case(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

Qt::Alignment column_alignment(int column) {
    if (column == 0) {
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
    if (column >= 3 && column <= 8) {
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignCenter;
}

std::string row_id_of(const QTableWidgetItem* item) {
    return item == nullptr ? std::string() : item->data(TerminalPanel::ROW_ID_ROLE).toString().toStdString();
}

}  // namespace

void TerminalPanel::configure_active_trade_table_layout() {
    QHeaderView* header = trade_table_->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column = 0; column < POSITIONS_COLUMN_COUNT; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        tav::ui::set_default_column_width(*trade_table_, column, COLUMN_WIDTHS[static_cast<std::size_t>(column)]);
    }
}

// ---- the fill -------------------------------------------------------------------------

void TerminalPanel::fill_trade_table(const std::vector<TerminalTradePtr>& open_trades,
                                     const std::vector<TerminalPendingOrderPtr>& pending_orders) {
    current_position_rows_.clear();
    std::copy_if(open_trades.begin(), open_trades.end(), std::back_inserter(current_position_rows_),
                 [](const TerminalTradePtr& trade) { return trade != nullptr; });
    current_pending_order_rows_.clear();
    std::copy_if(pending_orders.begin(), pending_orders.end(), std::back_inserter(current_pending_order_rows_),
                 [](const TerminalPendingOrderPtr& order) { return order != nullptr; });

    std::vector<std::string> position_ids;
    position_ids.reserve(current_position_rows_.size());
    for (const TerminalTradePtr& trade : current_position_rows_) {
        position_ids.push_back(trade->trade_id);
    }
    std::vector<std::string> order_ids;
    order_ids.reserve(current_pending_order_rows_.size());
    for (const TerminalPendingOrderPtr& order : current_pending_order_rows_) {
        order_ids.push_back(order->order_id());
    }
    position_selection_.reconcile(position_ids);
    pending_order_selection_.reconcile(order_ids);

    // Rows written with another presentation are written again whole.
    if (shown_trade_rows_presentation_ != trade_ui_) {
        shown_trade_rows_.clear();
        shown_trade_rows_presentation_ = trade_ui_;
    }
    const int row_count = static_cast<int>(current_position_rows_.size() + current_pending_order_rows_.size());
    const auto fill = [&] {
        loading_trades_ = true;
        struct LoadingScope {
            bool& flag;
            ~LoadingScope() { flag = false; }
        } loading{loading_trades_};
        fill_current_prices_.clear();
        trade_table_->setRowCount(row_count);
        shown_trade_rows_.resize(static_cast<std::size_t>(row_count));
        int row = 0;
        // During replay only the prices and the profits move: a row whose
        // position reads as when its cells were written has those two written.
        for (const TerminalTradePtr& trade : current_position_rows_) {
            TradeRowSource source = trade_row_source(*trade);
            TradeRowSource& shown = shown_trade_rows_[static_cast<std::size_t>(row)];
            if (source != shown || !put_moving_cells(row, current_price_cell(trade->direction, true),
                                                      text_of(format_money(instruments::PriceInput(trade->profit))))) {
                put_trade_row(row, *trade);
                shown = std::move(source);
            }
            ++row;
        }
        for (const TerminalPendingOrderPtr& order : current_pending_order_rows_) {
            TradeRowSource source = trade_row_source(*order);
            TradeRowSource& shown = shown_trade_rows_[static_cast<std::size_t>(row)];
            if (source != shown || !put_moving_cells(row, current_price_cell(order->direction(), false), QString())) {
                put_pending_row(row, *order);
                shown = std::move(source);
            }
            ++row;
        }
    };
    // Rows added or taken away are laid out once, hidden; texts written in
    // place need no layout and repaint with the next frame.
    if (row_count != trade_table_->rowCount()) {
        tav::ui::batched_widget_updates({trade_table_}, {}, fill);
    } else {
        fill();
    }
    apply_active_trade_selection();
    if (tav::ui::TableEmptyState* empty = empty_state("positions")) {
        if (trade_table_->rowCount() > 0) {
            empty->hide();
        } else {
            empty->show("No positions", "No pending orders. New positions and orders will appear here.");
        }
    }
}

TerminalPanel::TradeRowSource TerminalPanel::trade_row_source(const trading::Trade& trade) const {
    TradeRowSource source;
    source.id = trade.trade_id;
    source.actionable = !trade.trade_id.empty() && static_cast<bool>(options_.close_trade_callback);
    source.instrument_id = trade.instrument_id;
    source.quantity = trade.quantity.amount();
    source.entry_bits = std::bit_cast<std::uint64_t>(trade.entry_price);
    if (trade.stop_loss) source.stop_loss_bits = std::bit_cast<std::uint64_t>(*trade.stop_loss);
    if (trade.take_profit) source.take_profit_bits = std::bit_cast<std::uint64_t>(*trade.take_profit);
    source.status = trade.position_state;
    source.visible_id = trade.visible_trade_id;
    source.direction = trade.direction;
    return source;
}

TerminalPanel::TradeRowSource TerminalPanel::trade_row_source(const trading::PendingOrder& order) const {
    TradeRowSource source;
    source.id = order.order_id();
    source.pending = true;
    source.actionable = !order.order_id().empty() && static_cast<bool>(options_.cancel_pending_order_callback);
    source.lot_size_bits = std::bit_cast<std::uint64_t>(order.lot_size);
    source.entry_bits = std::bit_cast<std::uint64_t>(order.entry_price);
    if (order.stop_loss) source.stop_loss_bits = std::bit_cast<std::uint64_t>(*order.stop_loss);
    if (order.take_profit) source.take_profit_bits = std::bit_cast<std::uint64_t>(*order.take_profit);
    source.status = core::enum_text(order.state);
    source.visible_id = order.visible_trade_id;
    source.direction = order.direction();
    source.label = order.label();
    return source;
}

bool TerminalPanel::put_moving_cells(int row, const QString& current_price, const QString& profit) {
    QTableWidgetItem* price_item = trade_table_->item(row, CURRENT_PRICE_COLUMN);
    QTableWidgetItem* profit_item = trade_table_->item(row, PROFIT_COLUMN);
    if (price_item == nullptr || profit_item == nullptr) return false;
    if (price_item->text() != current_price) price_item->setText(current_price);
    if (profit_item->text() != profit) profit_item->setText(profit);
    return true;
}

QString TerminalPanel::current_price_cell(std::string_view direction, bool closing) {
    const auto key = std::make_pair(std::string(direction), closing);
    if (const auto found = fill_current_prices_.find(key); found != fill_current_prices_.end()) {
        return found->second;
    }
    std::optional<double> price;
    if (options_.current_price_provider) {
        tav::ui::run_guarded("TerminalPanel.current_price",
                             [&] { price = options_.current_price_provider(direction, closing); });
    }
    QString text = price ? text_of(format_price(instruments::PriceInput(*price))) : QString();
    fill_current_prices_.emplace(key, text);
    return text;
}

QString TerminalPanel::product_symbol_text(const std::string& instrument_id) const {
    if (trade_ui_) {
        return text_of(trade_ui_->product_symbol);
    }
    return "Forex Standard / " + (instrument_id.empty() ? QString("EURUSD") : text_of(instrument_id));
}

void TerminalPanel::put_trade_row(int row, const trading::Trade& trade) {
    const auto level = [this](const std::optional<double>& value) {
        return value ? format_price(instruments::PriceInput(*value)) : std::string();
    };
    const QStringList values{
        product_symbol_text(trade.instrument_id),
        trade_ui_ ? text_of(trade_ui_->market) : QString("Forex"),
        trade_ui_ ? text_of(trade_ui_->exchange) : QString("Forex"),
        text_of(format_quantity(trade.quantity)),
        text_of(format_price(instruments::PriceInput(trade.entry_price))),
        current_price_cell(trade.direction, true),
        text_of(level(trade.stop_loss)),
        text_of(level(trade.take_profit)),
        text_of(format_money(instruments::PriceInput(trade.profit))),
        position_status_label(trade.position_state),
        text_of(trade.visible_trade_id),
        text_of(trade.direction),
        "Market",
        QString(),
    };
    put_row_items(row, values, text_of(trade.trade_id), ROW_TRADE, true);
}

void TerminalPanel::put_pending_row(int row, const trading::PendingOrder& order) {
    const auto level = [this](const std::optional<double>& value) {
        return value ? format_price(instruments::PriceInput(*value)) : std::string();
    };
    const QStringList values{
        product_symbol_text({}),
        trade_ui_ ? text_of(trade_ui_->market) : QString("Forex"),
        trade_ui_ ? text_of(trade_ui_->exchange) : QString("Forex"),
        text_of(format_quantity(order.lot_size)),
        text_of(format_price(instruments::PriceInput(order.entry_price))),
        current_price_cell(order.direction(), false),
        text_of(level(order.stop_loss)),
        text_of(level(order.take_profit)),
        QString(),
        pending_status_label(order.state),
        text_of(order.visible_trade_id),
        text_of(std::string(order.direction())),
        text_of(std::string(order.label())),
        QString(),
    };
    put_row_items(row, values, text_of(order.order_id()), ROW_PENDING, false);
}

void TerminalPanel::put_row_items(int row, const QStringList& values, const QString& id, const QString& row_type,
                                  bool levels_editable) {
    const bool pending = row_type == ROW_PENDING;
    // Items are kept across fills and only what changed is written: the light
    // refresh runs on every replay publication.
    for (int column = 0; column < POSITIONS_COLUMN_COUNT; ++column) {
        QTableWidgetItem* item = trade_table_->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem();
            item->setTextAlignment(column_alignment(column));
            trade_table_->setItem(row, column, item);
        }
        if (item->text() != values[column]) item->setText(values[column]);
        QString field;
        if (levels_editable && column == SL_COLUMN) {
            field = "sl";
        } else if (levels_editable && column == TP_COLUMN) {
            field = "tp";
        }
        // setData writes nothing when the value is unchanged.
        item->setData(ROW_ID_ROLE, id);
        item->setData(LEVEL_FIELD_ROLE, field);
        item->setData(ROW_TYPE_ROLE, row_type);
        item->setData(ORDER_REFERENCE_ROLE, pending ? QVariant(id) : QVariant());
        Qt::ItemFlags flags = item->flags();
        flags.setFlag(Qt::ItemIsEditable, !field.isEmpty());
        if (flags != item->flags()) item->setFlags(flags);
    }
    // The row's button is kept across fills (making hundreds of buttons per
    // publication is most of a fill's cost); it acts on the id it shows now.
    auto* button = qobject_cast<QPushButton*>(trade_table_->cellWidget(row, ACTION_COLUMN));
    if (button == nullptr) {
        button = new QPushButton();
        connect(button, &QPushButton::clicked, button,
                tav::ui::guarded("TerminalPanel.row_action", [this, button] { row_action_clicked(*button); }));
        trade_table_->setCellWidget(row, ACTION_COLUMN, button);
    }
    const QString label = pending ? "Cancel" : "Close";
    if (button->text() != label) {
        button->setText(label);
    }
    button->setProperty("row_id", id);
    button->setProperty("row_type", row_type);
    const bool has_callback = pending ? static_cast<bool>(options_.cancel_pending_order_callback)
                                      : static_cast<bool>(options_.close_trade_callback);
    button->setEnabled(!id.isEmpty() && has_callback);
}

void TerminalPanel::row_action_clicked(const QPushButton& button) {
    const std::string id = button.property("row_id").toString().toStdString();
    if (id.empty()) {
        return;
    }
    if (button.property("row_type").toString() == ROW_PENDING) {
        if (options_.cancel_pending_order_callback) {
            options_.cancel_pending_order_callback(id);
        }
    } else if (options_.close_trade_callback) {
        options_.close_trade_callback(id);
    }
}

// ---- selection --------------------------------------------------------------------------

void TerminalPanel::apply_active_trade_selection() {
    if (trade_table_->rowCount() == 0) {
        return;
    }
    const QSignalBlocker blocker(trade_table_);
    QItemSelectionModel* selection = trade_table_->selectionModel();
    const QSignalBlocker selection_blocker(selection);
    trade_table_->clearSelection();
    QItemSelection rows;
    for (int row = 0; row < trade_table_->rowCount(); ++row) {
        const QTableWidgetItem* first = trade_table_->item(row, 0);
        if (first == nullptr) {
            continue;
        }
        const std::string id = row_id_of(first);
        const bool pending = first->data(ROW_TYPE_ROLE).toString() == ROW_PENDING;
        if (pending ? pending_order_selection_.contains(id) : position_selection_.contains(id)) {
            const QModelIndex left = trade_table_->model()->index(row, 0);
            const QModelIndex right = trade_table_->model()->index(row, POSITIONS_COLUMN_COUNT - 1);
            rows.select(left, right);
        }
        if (active_trade_id_ && !id.empty() && id == *active_trade_id_) {
            selection->setCurrentIndex(trade_table_->model()->index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }
    selection->select(rows, QItemSelectionModel::Select);
    trade_table_->viewport()->update();
}

void TerminalPanel::trade_selection_changed() {
    if (loading_trades_) {
        return;
    }
    std::vector<std::string> positions;
    std::vector<std::string> orders;
    for (const QModelIndex& index : trade_table_->selectionModel()->selectedRows()) {
        const QTableWidgetItem* first = trade_table_->item(index.row(), 0);
        const std::string id = row_id_of(first);
        if (id.empty()) {
            continue;
        }
        (first->data(ROW_TYPE_ROLE).toString() == ROW_PENDING ? orders : positions).push_back(id);
    }
    position_selection_.replace(positions);
    pending_order_selection_.replace(orders);
}

void TerminalPanel::trade_cell_selected(int row, int column) {
    if (loading_trades_ || row < 0) {
        return;
    }
    const QTableWidgetItem* item = trade_table_->item(row, column);
    if (item == nullptr) {
        item = trade_table_->item(row, 0);
    }
    const std::string id = row_id_of(item);
    if (id.empty()) {
        return;
    }
    if (item->data(ROW_TYPE_ROLE).toString() == ROW_PENDING) {
        pending_order_selection_.select(id);
        return;
    }
    active_trade_id_ = id;
    position_selection_.select(id);
    if (options_.active_trade_callback) {
        options_.active_trade_callback(id);
    }
}

std::vector<std::string> TerminalPanel::selected_position_ids() const {
    const auto ids = position_selection_.selected_ids();
    return {ids.begin(), ids.end()};
}

std::vector<std::string> TerminalPanel::selected_pending_order_ids() const {
    const auto ids = pending_order_selection_.selected_ids();
    return {ids.begin(), ids.end()};
}

// ---- edits ---------------------------------------------------------------------------------

void TerminalPanel::trade_item_changed(QTableWidgetItem* item) {
    if (loading_trades_ || item == nullptr) {
        return;
    }
    // A cell typed into no longer shows what its row was written from: the next fill writes the row whole.
    if (const auto row = static_cast<std::size_t>(item->row()); row < shown_trade_rows_.size()) {
        shown_trade_rows_[row] = TradeRowSource{};
    }
    if (!options_.trade_level_edit_callback) {
        return;
    }
    const std::string field = item->data(LEVEL_FIELD_ROLE).toString().toStdString();
    const std::string id = row_id_of(item);
    if ((field != "sl" && field != "tp") || id.empty()) {
        return;
    }
    const QString typed = item->text().trimmed();
    const std::string text = typed.toStdString();
    // The callback may rebuild the rows (and delete `item`): everything is read first.
    if (text.empty()) {
        options_.trade_level_edit_callback(id, field, std::nullopt);
        return;
    }
    const std::optional<core::Decimal> price = core::Decimal::try_parse(text);
    if (!price || price->sign() <= 0) {
        // Nothing is forwarded, and the cell does not keep showing a level
        // the position does not have.
        refuse_typed_level(*item, id, field, typed, !price);
        return;
    }
    options_.trade_level_edit_callback(id, field, price);
}

void TerminalPanel::refuse_typed_level(QTableWidgetItem& item, const std::string& position_id,
                                       const std::string& field, const QString& typed, bool not_a_number) {
    std::optional<double> level;
    for (const TerminalTradePtr& trade : current_position_rows_) {
        if (trade->trade_id == position_id) {
            level = field == "sl" ? trade->stop_loss : trade->take_profit;
            break;
        }
    }
    const QString shown = level ? text_of(format_price(instruments::PriceInput(*level))) : QString();
    {
        // The cell's own change is no edit of the trader's.
        const QSignalBlocker blocker(trade_table_);
        item.setText(shown);
    }
    const QString name = field == "sl" ? QStringLiteral("stop loss") : QStringLiteral("take profit");
    const QString reason = not_a_number ? QStringLiteral("%1 is not a price").arg(typed)
                                        : QStringLiteral("%1 is not a price above zero").arg(typed);
    const QString kept = level ? QStringLiteral("the %1 stays at %2.").arg(name, shown)
                               : QStringLiteral("the position keeps no %1.").arg(name);
    (void)tav::ui::show_in_window_status_bar(*trade_table_, reason + QStringLiteral("; ") + kept);
}

void TerminalPanel::trade_cell_double_clicked(int row, int column) {
    if (loading_trades_ || row < 0) {
        return;
    }
    const QTableWidgetItem* item = trade_table_->item(row, column);
    if (item == nullptr) {
        item = trade_table_->item(row, 0);
    }
    const std::string id = row_id_of(item);
    if (id.empty() || item->data(ROW_TYPE_ROLE).toString() != ROW_PENDING) {
        return;  // a position row edits its "SL" or "TP" cell through the edit triggers
    }
    if (const TerminalPendingOrderPtr order = pending_order_by_id(item->data(ORDER_REFERENCE_ROLE).toString().toStdString())) {
        open_pending_order_modify_dialog(id, *order);
    }
}

TerminalPendingOrderPtr TerminalPanel::pending_order_by_id(const std::string& order_id) const {
    if (order_id.empty()) {
        return nullptr;
    }
    for (const TerminalPendingOrderPtr& order : current_pending_order_rows_) {
        if (order->order_id() == order_id) {
            return order;
        }
    }
    return nullptr;
}

void TerminalPanel::open_pending_order_modify_dialog(const std::string& order_id, const trading::PendingOrder& order) {
    if (!options_.modify_pending_order_callback) {
        return;
    }
    PendingOrderModifyDialog dialog(order, this, trade_ui_ ? &*trade_ui_ : nullptr);
    if (options_.pending_order_risk_per_lot) {
        dialog.set_risk_per_lot([this, order_id](double entry, std::optional<double> stop_loss) {
            return options_.pending_order_risk_per_lot(order_id, entry, stop_loss);
        });
    }
    const auto warn = [this, &dialog](const QString& text) {
        if (warning_runner_) {
            warning_runner_(&dialog, MODIFY_TITLE, text);
        } else {
            QMessageBox::warning(&dialog, MODIFY_TITLE, text);
        }
    };
    QPushButton* apply = dialog.buttons->button(QDialogButtonBox::Apply);
    connect(apply, &QPushButton::clicked, &dialog, tav::ui::guarded("TerminalPanel.modify_pending_order", [&] {
                if (!options_.modify_pending_order_callback) {
                    return;
                }
                const core::Json result = options_.modify_pending_order_callback(order_id, dialog.payload());
                if (result.is_string() && !result.get<std::string>().empty()) {
                    warn(QString::fromStdString(result.get<std::string>()));
                } else if (result.is_boolean() && !result.get<bool>()) {
                    warn(MODIFY_REJECTED);
                } else {
                    dialog.accept();
                }
            }));
    if (dialog_runner_) {
        dialog_runner_(dialog);
    } else {
        dialog.exec();
    }
}

void TerminalPanel::edit_level_cell(const std::string& position_id, int column) {
    for (int row = 0; row < trade_table_->rowCount(); ++row) {
        const QTableWidgetItem* first = trade_table_->item(row, 0);
        if (first != nullptr && first->data(ROW_TYPE_ROLE).toString() == ROW_TRADE && row_id_of(first) == position_id) {
            if (QTableWidgetItem* cell = trade_table_->item(row, column)) {
                trade_table_->editItem(cell);
            }
            return;
        }
    }
}

// ---- the context menu ------------------------------------------------------------------------

void TerminalPanel::trade_context_menu_requested(const QPoint& position) {
    const QTableWidgetItem* clicked = trade_table_->itemAt(position);
    if (clicked == nullptr) {
        return;
    }
    const int row = clicked->row();
    const int column = clicked->column();
    const QTableWidgetItem* first = trade_table_->item(row, 0);
    const std::string id = row_id_of(first);
    if (first == nullptr || id.empty()) {
        return;
    }
    // Everything the entries need is read before the menu opens: the rows may be rebuilt meanwhile.
    const bool pending = first->data(ROW_TYPE_ROLE).toString() == ROW_PENDING;
    const TerminalPendingOrderPtr order =
        pending ? pending_order_by_id(first->data(ORDER_REFERENCE_ROLE).toString().toStdString()) : nullptr;
    trade_cell_selected(row, column);

    QMenu menu(this);
    std::map<QAction*, std::function<void()>> actions;
    const auto add = [&](const QString& text, bool enabled, std::function<void()> act) {
        QAction* action = menu.addAction(text);
        action->setEnabled(enabled);
        actions.emplace(action, std::move(act));
    };
    const TerminalPanelOptions& o = options_;
    if (pending) {
        add("View Details", static_cast<bool>(o.pending_order_details_callback),
            [this, id] { options_.pending_order_details_callback(id); });
        add("Modify Pending Order", static_cast<bool>(o.modify_pending_order_callback), [this, id, order] {
            if (order) {
                open_pending_order_modify_dialog(id, *order);
            }
        });
        add("Cancel Pending Order", static_cast<bool>(o.cancel_pending_order_callback),
            [this, id] { options_.cancel_pending_order_callback(id); });
        add("Cancel Selected Pending Orders",
            static_cast<bool>(o.cancel_selected_pending_callback) && !pending_order_selection_.empty(),
            [this] { options_.cancel_selected_pending_callback(selected_pending_order_ids()); });
        add("Cancel All Pending Orders", static_cast<bool>(o.cancel_all_pending_callback),
            [this] { options_.cancel_all_pending_callback(); });
    } else {
        const bool levels = static_cast<bool>(o.trade_level_edit_callback);
        add("View Details", static_cast<bool>(o.position_details_callback),
            [this, id] { options_.position_details_callback(id); });
        add("Modify Stop Loss", levels, [this, id] { edit_level_cell(id, SL_COLUMN); });
        add("Remove Stop Loss", levels, [this, id] { options_.trade_level_edit_callback(id, "sl", std::nullopt); });
        add("Modify Take Profit", levels, [this, id] { edit_level_cell(id, TP_COLUMN); });
        add("Remove Take Profit", levels, [this, id] { options_.trade_level_edit_callback(id, "tp", std::nullopt); });
        menu.addSeparator();
        add("Close Position", static_cast<bool>(o.close_trade_callback),
            [this, id] { options_.close_trade_callback(id); });
        add("Partial Close...", static_cast<bool>(o.partial_close_callback),
            [this, id] { options_.partial_close_callback(id); });
        add("Close Selected", static_cast<bool>(o.close_selected_callback) && !position_selection_.empty(),
            [this] { options_.close_selected_callback(selected_position_ids()); });
        add("Close All", static_cast<bool>(o.close_all_callback), [this] { options_.close_all_callback(); });
    }
    add("Copy Selected Row", true, [this] { tav::ui::copy_selected_rows(*trade_table_); });

    const QPoint global = trade_table_->viewport()->mapToGlobal(position);
    QAction* chosen = menu_runner_ ? menu_runner_(menu, global) : menu.exec(global);
    const auto found = actions.find(chosen);
    if (found != actions.end() && chosen->isEnabled()) {
        found->second();
    }
}

}  // namespace tav::journal
