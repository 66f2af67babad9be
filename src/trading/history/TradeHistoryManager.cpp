// trading/history/TradeHistoryManager.cpp
#include "trading/history/TradeHistoryManager.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/TradeLevelMetrics.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

namespace {

using core::Json;

std::string new_history_id() {
    std::string id = core::random_uuid4();
    std::erase(id, '-');
    return id;
}

double nonzero_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// Money of the record, to the cent the account booked.
double cents(double value) { return account_money_value(nonzero_or_zero(value)); }

// `numerator / denominator × scale` of two record figures in exact decimals,
// as the nearest double; 0.0 without a denominator.
double exact_ratio(double numerator, double denominator, int scale = 1) {
    if (denominator == 0.0 || !std::isfinite(numerator) || !std::isfinite(denominator)) return 0.0;
    return (core::Decimal::from_double(numerator) * core::Decimal(scale) / core::Decimal::from_double(denominator))
        .to_double();
}

std::string canonical_text(const Json* value) {
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return storage::canonical_utc_iso(storage::TimeValue(value->get<std::string>()));
    return {};
}

double number_member(const Json& object, std::string_view key, double fallback) {
    const Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) return fallback;
    if (!value->is_number()) throw core::TypeError("TradeRecord member '" + std::string(key) + "' must be a number");
    return value->get<double>();
}

// Money at risk at entry, in the account currency.
double risk_amount_of(const Trade& t, double quantity, double multiplier, double rate) {
    if (t.initial_risk_amount > 0.0) return t.initial_risk_amount;
    if (t.initial_stop_loss) return std::abs(t.entry_price - *t.initial_stop_loss) * quantity * multiplier * rate;
    if (t.stop_loss) return std::abs(t.entry_price - *t.stop_loss) * quantity * multiplier * rate;
    return 0.0;
}

}  // namespace

std::filesystem::path history_json_path(const storage::UserDataManager& workspace) {
    return workspace.get_journal_directory() / std::string(HISTORY_FILE_NAME);
}

Json normalize_trade_record(const Json& mapping) {
    if (!mapping.is_object()) throw core::TypeError("TradeRecord must be built from a mapping");
    Json out = mapping;
    std::string id;
    if (const Json* uuid = core::find_key(out, "uuid"); uuid != nullptr && uuid->is_string()) {
        id = uuid->get<std::string>();
    }
    if (id.empty()) {
        if (const Json* stored = core::find_key(out, "trade_id"); stored != nullptr && stored->is_string()) {
            id = stored->get<std::string>();
        }
    }
    if (id.empty()) id = new_history_id();
    out.erase("uuid");
    out["trade_id"] = id;
    out["entry_time"] = canonical_text(core::find_key(out, "entry_time"));
    out["exit_time"] = canonical_text(core::find_key(out, "exit_time"));

    auto fill = [&out](std::string_view key, Json value) {
        if (!out.contains(std::string(key))) out[std::string(key)] = std::move(value);
    };
    const Json* profit_loss = core::find_key(out, "profit_loss");
    const Json profit = profit_loss != nullptr && !profit_loss->is_null() ? *profit_loss : Json(0.0);
    fill("visible_trade_id", "");
    fill("entry_commission", 0.0);
    fill("exit_commission", 0.0);
    fill("gross_profit", profit);
    fill("commission", 0.0);
    fill("swap", 0.0);
    fill("swap_days", 0);
    fill("long_swap_rate", 0.0);
    fill("short_swap_rate", 0.0);
    fill("total_costs", number_member(out, "commission", 0.0) + number_member(out, "swap", 0.0));
    fill("net_profit", profit);
    fill("risk_amount", 0.0);
    fill("required_margin", 0.0);
    fill("used_margin_at_entry", 0.0);
    fill("equity_at_entry", 0.0);
    fill("spread_snapshot", Json::object());
    fill("initial_stop_loss", out.contains("stop_loss") ? out["stop_loss"] : Json(nullptr));

    const double risk = number_member(out, "risk_amount", 0.0);
    out["rr_achieved"] = achieved_r_multiple(number_member(out, "net_profit", 0.0), risk);
    return out;
}

namespace {

// The file's text of record `index` of `records`, read through the vector's
// storage: a whole write on its own thread and the records appended within
// the capacity meanwhile never touch the same object.
core::JsonArrayFileMirror::MemberText record_texts(const std::vector<TradeRecord>& records) {
    const TradeRecord* stored = records.data();
    return [stored](std::size_t index) { return core::JsonArrayFileMirror::member_text(stored[index].to_json()); };
}

}  // namespace

std::size_t remove_stale_history_temporaries(const std::filesystem::path& path) {
    return core::JsonArrayFileMirror::remove_stale_temporaries(path);
}

TradeHistoryManager::TradeHistoryManager(std::filesystem::path path, bool autoload)
    : path_(std::move(path)), file_(std::make_unique<core::JsonArrayFileMirror>(path_)) {
    // The mirror removed what saves a killed process left beside the file.
    if (autoload) load();
}

TradeHistoryManager::~TradeHistoryManager() { settle_file(); }

std::vector<TradeRecord>& TradeHistoryManager::edit_records() {
    file_->forget();
    index_.clear();
    ++revision_;
    return records_;
}

void TradeHistoryManager::load() {
    (void)edit_records();
    records_.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return;
    Json document;
    try {
        document = core::parse_json(text.str());
    } catch (const std::exception&) {
        return;
    }
    if (!document.is_array()) return;
    std::vector<TradeRecord> loaded;
    loaded.reserve(document.size());
    for (const Json& element : document) loaded.push_back(TradeRecord::from_json(normalize_trade_record(element)));
    records_ = std::move(loaded);
}

void TradeHistoryManager::save() {
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
    file_->write_all(records_.size(), record_texts(records_));
    last_save_error_.reset();
}

std::vector<TradeRecord> TradeHistoryManager::all_records() const {
    std::vector<TradeRecord> sorted = records_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TradeRecord& a, const TradeRecord& b) { return a.exit_time > b.exit_time; });
    return sorted;
}

std::optional<TradeRecord> TradeHistoryManager::record_closed_trade(Trade& trade, std::string_view symbol,
                                                                    std::string_view timeframe,
                                                                    std::string_view close_reason,
                                                                    double account_balance) {
    if (!trade.close_time || !trade.close_price) return std::nullopt;

    std::string id = !trade.trade_id.empty() ? trade.trade_id : trade.history_trade_id.str();
    if (id.empty()) {
        id = new_history_id();
        trade.history_trade_id = id;
    }
    if (auto existing = find(id)) return existing;

    const double quantity = trade.quantity.is_zero() ? trade.lot_size : trade.quantity.to_float();
    const double multiplier = contract_multiplier_for_trade(trade);
    // Risk and reward both in the account currency: the stored initial risk
    // already is, the level distances are converted at the opening rate.
    const double rate = account_conversion_rate_of(trade);
    const double risk = cents(risk_amount_of(trade, quantity, multiplier, rate));
    double rr_planned = 0.0;
    if (risk > 0.0 && trade.take_profit) {
        rr_planned = exact_ratio(cents(std::abs(*trade.take_profit - trade.entry_price) * quantity * multiplier * rate),
                                 risk);
    }

    TradeRecord record;
    record.trade_id = id;
    record.visible_trade_id = trade.visible_trade_id;
    record.symbol = std::string(symbol);
    record.timeframe = std::string(timeframe);
    record.direction = trade.direction;
    record.entry_time = core::format_iso_utc(trade.entry_time, core::IsoPrecision::SECONDS);
    record.exit_time = core::format_iso_utc(*trade.close_time, core::IsoPrecision::SECONDS);
    record.entry_price = trade.entry_price;
    record.exit_price = *trade.close_price;
    record.stop_loss = trade.stop_loss;
    record.take_profit = trade.take_profit;
    record.lot_size = trade.lot_size;
    record.risk_amount = risk;
    record.gross_profit = cents(trade.gross_profit);
    record.commission = cents(trade.total_commission);
    record.entry_commission = cents(trade.entry_commission);
    record.exit_commission = cents(trade.exit_commission);
    record.swap = cents(trade.total_swap);
    record.total_costs = trade.total_costs != 0.0 && std::isfinite(trade.total_costs)
                             ? cents(trade.total_costs)
                             : (core::Decimal::from_double(record.commission) + core::Decimal::from_double(record.swap))
                                   .to_double();
    record.swap_days = trade.swap_days;
    record.long_swap_rate = nonzero_or_zero(trade.long_swap_rate);
    record.short_swap_rate = nonzero_or_zero(trade.short_swap_rate);
    record.net_profit = cents(trade.net_profit);
    record.profit_loss = record.net_profit;
    record.rr_planned = rr_planned;
    record.rr_achieved = calculate_closed_trade_result_r(trade).value_or(0.0);
    record.trade_duration = format_trade_duration(*trade.close_time - trade.entry_time);
    record.profit_loss_percent = exact_ratio(record.net_profit, account_balance, 100);
    record.close_reason = std::string(close_reason);
    record.required_margin = trade.required_margin;
    record.used_margin_at_entry = trade.used_margin_at_entry;
    record.equity_at_entry = trade.equity_at_entry;
    record.spread_snapshot = trade.spread_snapshot->is_object() ? *trade.spread_snapshot : Json::object();
    record.initial_stop_loss = trade.initial_stop_loss;

    // A whole write running on its own thread reads the records in place: they
    // must not move while it lasts.
    if (file_->writing_in_background() && records_.size() == records_.capacity()) settle_file();
    if (!file_->writing_in_background()) core::JsonArrayFileMirror::keep_room(records_);
    records_.push_back(record);
    if (deferred_ > 0) {
        save_pending_ = true;
    } else {
        save_after_record();
    }
    return record;
}

void TradeHistoryManager::save_after_record() noexcept {
    save_pending_ = false;
    try {
        if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
        file_->write_appended_in_background(records_.size(), record_texts(records_));
        last_save_error_.reset();
    } catch (const std::exception& error) {
        // The record stays: the close flow journals it, and the next
        // successful write carries it to the file.
        keep_save_error(error);
    }
}

void TradeHistoryManager::settle_file() noexcept {
    try {
        file_->settle();
    } catch (const std::exception& error) {
        keep_save_error(error);
    }
}

void TradeHistoryManager::keep_save_error(const std::exception& error) noexcept {
    try {
        last_save_error_ = error.what();
        core::get_logger(TRADE_HISTORY_LOGGER)
            ->error("Trade history could not be written to " + path_.string() + ": " + error.what());
    } catch (...) {  // NOLINT(bugprone-empty-catch): logging must not throw out of a close
    }
}

TradeHistoryManager::DeferredSaves::~DeferredSaves() {
    if (--history_->deferred_ == 0 && history_->save_pending_) history_->save_after_record();
}

std::optional<TradeRecord> TradeHistoryManager::find(std::string_view trade_id) const {
    const std::optional<std::size_t> found = index_.find(records_, trade_id);
    if (!found) return std::nullopt;
    return records_[*found];
}

void TradeHistoryManager::replace_records(std::vector<TradeRecord> records) {
    edit_records() = std::move(records);
    save();
}

}  // namespace tav::trading
