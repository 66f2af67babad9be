// challenge/ChallengeEngine.cpp
#include "challenge/ChallengeEngine.hpp"

#include <algorithm>
#include <utility>
#include <chrono>

#include "challenge/DrawdownPolicy.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"

namespace tav::challenge {
namespace {

using RuleState = std::vector<std::pair<std::string_view, RuleStatus>>;

// The ordered (rule, status) pairs of a set of results: what a write or a report entry is keyed on.
bool same_rule_state(const std::vector<RuleResultPtr>& a, const std::vector<RuleResultPtr>& b) noexcept {
    return std::ranges::equal(a, b, [](const RuleResultPtr& x, const RuleResultPtr& y) {
        return x->status == y->status && x->rule_identifier == y->rule_identifier;
    });
}

std::string trading_day_of(const std::string& timestamp) {
    if (const auto parsed = core::parse_iso_datetime(timestamp)) {
        return core::format_iso_date(parsed->day);
    }
    return timestamp.substr(0, 10);
}

void append_day(ChallengeSession& session, const std::string& day) {
    if (!day.empty() && std::ranges::find(session.trading_day_history, day) == session.trading_day_history.end()) {
        session.trading_day_history.push_back(day);
    }
}

struct AccountFigures {
    std::optional<double> balance;
    std::optional<double> equity;
    std::optional<int> open_trades;
    std::optional<int> closed_trades;
    std::optional<double> floating_profit;
    std::optional<double> closed_profit;
};

void update_account(ChallengeSession& s, const AccountFigures& given) {
    const double balance = given.balance.value_or(s.current_balance);
    const double equity = given.equity.value_or(s.current_equity);
    const DrawdownState drawdown = calculate_drawdown_state(s.drawdown_policy, s.starting_equity, s.peak_equity,
                                                            equity, s.maximum_drawdown_reached);
    s.peak_equity = drawdown.peak_equity;
    s.current_drawdown = drawdown.current_drawdown;
    s.maximum_drawdown_reached = drawdown.maximum_drawdown_reached;
    s.lowest_equity = s.lowest_equity <= 0.0 ? equity : std::min(s.lowest_equity, equity);
    s.current_profit = balance - s.starting_balance;
    // The day's loss is judged on equity: realised results, charges and the
    // floating result of open positions all count. A balance-only change
    // keeps the floating result the session last knew.
    const double loss_equity = given.equity ? equity : balance + (s.current_equity - s.current_balance);
    s.current_daily_loss = std::max(0.0, s.daily_start_balance - loss_equity);
    s.current_balance = balance;
    s.current_equity = equity;
    s.floating_profit = given.floating_profit.value_or(s.floating_profit);
    s.closed_profit = given.closed_profit.value_or(s.closed_profit);
    s.open_trades = given.open_trades.value_or(s.open_trades);
    s.closed_trades = given.closed_trades.value_or(s.closed_trades);
}

// The trading day rolls at midnight UTC (events carry canonical UTC stamps):
// the first event of a new day, of whatever kind, starts the day from the
// balance the account carried into it, so every result of the new day, the
// one that event brings included, counts toward that day's loss.
void roll_daily_start(ChallengeSession& s, const std::string& timestamp) {
    const std::string& previous = s.latest_evaluation_time.empty() ? s.start_timestamp : s.latest_evaluation_time;
    if (timestamp.empty() || previous.empty()) {
        return;
    }
    if (trading_day_of(previous) != trading_day_of(timestamp)) {
        s.daily_start_balance = s.current_balance;
    }
}

void update_trading_day(ChallengeSession& s, const std::string& timestamp) {
    if (timestamp.empty()) {
        return;
    }
    const std::string day = trading_day_of(timestamp);
    append_day(s, day);
    s.current_trading_day = day;
    s.trading_days = static_cast<int>(s.trading_day_history.size());
}

// The stored form minus the evaluation bookkeeping: what makes a write worth it.
bool materially_equal(const ChallengeSession& a, const ChallengeSession& b) {
    ChallengeSession left = a;
    left.latest_evaluation_time = b.latest_evaluation_time;
    left.latest_event_type = b.latest_event_type;
    left.latest_rule_results = b.latest_rule_results;
    return left == b;
}

ChallengeEvent with_timestamp(ChallengeEvent event, const std::string& timestamp) {
    std::visit([&timestamp](auto& e) { e.timestamp = timestamp; }, event);
    return event;
}

// Writes `result` into an entry in its stored form, in place when the entry has it already.
void store_result(core::Json& entry, const RuleResult& result) {
    if (!entry.is_object() || entry.size() != 11) {
        entry = serialize_rule_result(result);
        return;
    }
    const auto set_text = [&entry](const char* key, std::string_view text) {
        core::Json& slot = entry[key];
        if (!slot.is_string() || slot.get_ref<const std::string&>() != text) {
            slot = std::string(text);
        }
    };
    set_text("rule_name", result.rule_name);
    set_text("rule_identifier", result.rule_identifier);
    set_text("status", core::enum_text(result.status));
    set_text("severity", core::enum_text(result.severity));
    entry["passed"] = result.passed;
    set_text("message", result.message);
    entry["current_value"] = result.current_value;
    entry["limit_value"] = result.limit_value;
    entry["percentage"] = result.percentage ? core::Json(*result.percentage) : core::Json();
    entry["remaining_value"] = result.remaining_value;
    if (result.violation || !entry["violation"].is_null()) {
        entry["violation"] = serialize_rule_result(result)["violation"];
    }
}

core::Json serialized_results(const std::vector<RuleResultPtr>& results) {
    core::Json out = core::Json::array();
    for (const auto& result : results) {
        out.push_back(serialize_rule_result(*result));
    }
    return out;
}

}  // namespace

ChallengeEngine::ChallengeEngine(ChallengeSessionManager& session_manager, ChallengeRuleEngine rule_engine,
                                 ChallengeStateManager* state_manager)
    : sessions_(session_manager),
      rules_(std::move(rule_engine)),
      state_manager_(state_manager),
      policy_(std::make_shared<const ChallengeAccessPolicy>(
          ChallengeAccessPolicy::SessionProvider([this] { return active_session(); }))) {}

const ChallengeSession* ChallengeEngine::start(std::optional<ChallengeSession> session) {
    if (!session) {
        session = sessions_.active_session();
    }
    if (session && session->status != CHALLENGE_STATUS_ACTIVE) {
        throw core::ValueError("ChallengeEngine can only start an ACTIVE session.");
    }
    if (session && (!session_ || session_->session_id != session->session_id)) {
        report_.clear();
    }
    session_ = std::move(session);
    if (session_) {
        SessionStartedEvent started;
        started.timestamp = session_->start_timestamp;
        started.session_id = session_->session_id;
        started.challenge_name = session_->challenge_name;
        publish(started);
    }
    return active_session();
}

void ChallengeEngine::shutdown(bool persist_runtime) {
    if (persist_runtime) {
        (void)flush_runtime_state("workspace_shutdown");
    }
    session_.reset();
}

void ChallengeEngine::reset_report_from_stored_results() {
    report_.clear();
    if (session_->latest_rule_results.empty()) {
        return;
    }
    RuleEvaluation rebuilt{.evaluation_time = session_->latest_evaluation_time,
                           .event_type = session_->latest_event_type.empty()
                                             ? std::string(RECOVERED_SESSION_EVENT_TYPE)
                                             : session_->latest_event_type,
                           .session_id = session_->session_id,
                           .rule_results = {}};
    for (const core::Json& stored : session_->latest_rule_results) {
        rebuilt.rule_results.push_back(std::make_shared<const RuleResult>(deserialize_rule_result(stored)));
    }
    report_.add(std::move(rebuilt));
}

// A session whose report does not hold a result for every rule would be
// judged on a partial list at its next event: a lone passing drawdown result
// would pass it. Every rule is therefore run once against the session as it
// stands, without a decision, a write or a notification.
void ChallengeEngine::recover_missing_results() {
    const RuleEvaluation* latest = report_.latest();
    const auto& entries = rules_.registry().entries();
    const bool complete = latest != nullptr && std::ranges::all_of(entries, [latest](const auto& entry) {
        return std::ranges::any_of(latest->rule_results, [&entry](const RuleResultPtr& r) {
            return r->rule_identifier == entry.identifier;
        });
    });
    if (complete || entries.empty()) {
        return;
    }
    const std::string& stamp =
        session_->latest_evaluation_time.empty() ? session_->start_timestamp : session_->latest_evaluation_time;
    SessionStartedEvent probe;
    probe.timestamp = stamp;
    probe.session_id = session_->session_id;
    probe.challenge_name = session_->challenge_name;
    RuleEvaluation recovered{.evaluation_time = stamp,
                             .event_type = std::string(RECOVERED_SESSION_EVENT_TYPE),
                             .session_id = session_->session_id,
                             .rule_results = {}};
    for (const auto& entry : entries) {
        RuleResultPtr result = entry.rule->handle_event(probe, *session_);
        if (!result) {
            throw core::TypeError(std::string(entry.rule->type_name()) + ".handle_event must return RuleResult.");
        }
        recovered.rule_results.push_back(std::move(result));
    }
    report_.add(std::move(recovered));
}

void ChallengeEngine::attach_session(ChallengeSession session) {
    session_ = std::move(session);
    reset_report_from_stored_results();
    recover_missing_results();
    if (const RuleEvaluation* latest = report_.latest()) {
        rules_.seed_latest_results(latest->rule_results);
    }
}

const ChallengeSession& ChallengeEngine::restore_session(ChallengeSession session,
                                                         std::span<const RuleEvaluation> evaluations) {
    session_ = std::move(session);
    report_.clear();
    for (const RuleEvaluation& evaluation : evaluations) {
        if (evaluation.session_id == session_->session_id) {
            report_.add(evaluation);
        }
    }
    if (report_.history().empty()) {
        reset_report_from_stored_results();
    }
    recover_missing_results();
    const RuleEvaluation* latest = report_.latest();
    rules_.seed_latest_results(latest != nullptr ? std::span<const RuleResultPtr>(latest->rule_results)
                                                 : std::span<const RuleResultPtr>());
    return *session_;
}

void ChallengeEngine::publish(const ChallengeEvent& incoming) {
    if (!session_ || is_terminal_challenge_status(session_->status)) {
        return;
    }
    if (event_session_id(incoming) != session_->session_id) {
        const std::string& id = event_session_id(incoming);
        const std::string message = "Rejected challenge event " + std::string(event_type_name(incoming)) +
                                    " for session " + (id.empty() ? std::string("<missing>") : id) +
                                    "; active session is " + session_->session_id + ".";
        static const auto logger = core::get_logger("challenge_engine");
        logger->warn(message);
        throw ChallengeEventSessionMismatchError(message);
    }
    std::optional<ChallengeEvent> stamped;
    if (event_timestamp(incoming).empty()) {
        const std::string& fallback =
            session_->latest_evaluation_time.empty() ? session_->start_timestamp : session_->latest_evaluation_time;
        if (fallback.empty()) {
            throw core::ValueError("Challenge events require a replay timestamp.");
        }
        stamped = with_timestamp(incoming, fallback);
    }
    const ChallengeEvent& event = stamped ? *stamped : incoming;
    const bool equity = event_kind(event) == ChallengeEventKind::EQUITY_CHANGED;
    const std::string previous_status = session_->status;

    apply_figures(event);
    std::vector<RuleResultPtr> results = rules_.process_event(event, *session_);
    RuleEvaluation* latest = report_.latest_for_update();
    static const std::vector<RuleResultPtr> no_results;
    const bool rule_state_changed = !same_rule_state(results, latest != nullptr ? latest->rule_results : no_results);

    std::vector<RuleResultPtr> previous_results;
    if (equity && latest != nullptr && latest->event_type == event_type_name(event) && !rule_state_changed) {
        // Equity runs with unchanged rule statuses keep only their latest
        // evaluation, refreshed in the memory it holds.
        previous_results = std::exchange(latest->rule_results, std::move(results));
        latest->evaluation_time = event_timestamp(event);
        latest->session_id = event_session_id(event);
        record_evaluation(event, latest->rule_results, previous_results);
    } else {
        if (latest != nullptr) {
            previous_results = latest->rule_results;
        }
        const RuleEvaluation& added = report_.add(RuleEvaluation{.evaluation_time = event_timestamp(event),
                                                                 .event_type = std::string(event_type_name(event)),
                                                                 .session_id = event_session_id(event),
                                                                 .rule_results = std::move(results)});
        record_evaluation(event, added.rule_results, previous_results);
    }

    if (state_manager_ != nullptr) {
        if (std::optional<ChallengeSession> decided = state_manager_->evaluate_report(*session_, report_)) {
            session_ = std::move(decided);
        }
    }

    const bool status_changed = session_->status != previous_status;
    if (!status_changed && !is_terminal_challenge_status(session_->status)) {
        bool material = false;
        if (!equity) {
            const std::optional<ChallengeSession> stored = sessions_.get_session(session_->session_id);
            material = !stored || !materially_equal(*session_, *stored);
        }
        const ChallengeEventKind kind = event_kind(event);
        const bool meaningful = kind == ChallengeEventKind::SESSION_STARTED || kind == ChallengeEventKind::REPLAY_RESET;
        if (rule_state_changed || material || meaningful) {
            sessions_.save_session(*session_,
                                   rule_state_changed ? std::string_view("rule_state_changed") : event_type_name(event));
        }
    }
    subscribers_.deliver(event);
}

void ChallengeEngine::apply_figures(const ChallengeEvent& event) {
    ChallengeSession& s = *session_;
    std::visit(
        [&s](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, TradeOpenedEvent> || std::is_same_v<E, TradeClosedEvent> ||
                          std::is_same_v<E, BalanceChangedEvent> || std::is_same_v<E, EquityChangedEvent>) {
                roll_daily_start(s, e.timestamp);
            }
            if constexpr (std::is_same_v<E, TradeOpenedEvent>) {
                update_account(s, {.balance = e.balance,
                                   .equity = e.equity,
                                   .open_trades = e.open_trades,
                                   .closed_trades = e.closed_trades,
                                   .floating_profit = std::nullopt,
                                   .closed_profit = std::nullopt});
                update_trading_day(s, e.timestamp);
            } else if constexpr (std::is_same_v<E, TradeClosedEvent>) {
                update_account(s, {.balance = e.balance,
                                   .equity = e.equity,
                                   .open_trades = e.open_trades,
                                   .closed_trades = e.closed_trades,
                                   .floating_profit = std::nullopt,
                                   .closed_profit = e.closed_profit});
                update_trading_day(s, e.timestamp);
            } else if constexpr (std::is_same_v<E, BalanceChangedEvent>) {
                update_account(s, {.balance = e.balance,
                                   .equity = std::nullopt,
                                   .open_trades = std::nullopt,
                                   .closed_trades = std::nullopt,
                                   .floating_profit = std::nullopt,
                                   .closed_profit = e.closed_profit});
            } else if constexpr (std::is_same_v<E, EquityChangedEvent>) {
                update_account(s, {.balance = std::nullopt,
                                   .equity = e.equity,
                                   .open_trades = std::nullopt,
                                   .closed_trades = std::nullopt,
                                   .floating_profit = e.floating_profit,
                                   .closed_profit = std::nullopt});
            } else if constexpr (std::is_same_v<E, TradingDayChangedEvent>) {
                s.current_trading_day = e.trading_day;
                s.trading_days = e.trading_days;
                append_day(s, e.trading_day);
            }
        },
        event);
}

void ChallengeEngine::record_evaluation(const ChallengeEvent& event, const std::vector<RuleResultPtr>& results,
                                        const std::vector<RuleResultPtr>& previous_results) {
    ChallengeSession& s = *session_;
    if (event_kind(event) != ChallengeEventKind::EQUITY_CHANGED) {
        *session_ = s.rebuild({{"latest_evaluation_time", event_timestamp(event)},
                               {"latest_event_type", event_type_name(event)},
                               {"latest_rule_results", serialized_results(results)}});
        return;
    }
    s.latest_evaluation_time = event_timestamp(event);
    if (s.latest_event_type != "EquityChangedEvent") {
        s.latest_event_type = "EquityChangedEvent";
    }
    // Entries of rules that did not run (their held result carried over) are kept as stored.
    std::vector<core::Json> snapshot;
    snapshot.reserve(results.size());
    for (const RuleResultPtr& result : results) {
        const bool carried = std::ranges::find(previous_results, result) != previous_results.end();
        const auto stored = std::ranges::find_if(s.latest_rule_results, [&result](const core::Json& entry) {
            const core::Json* id = core::find_key(entry, "rule_identifier");
            return id != nullptr && id->is_string() && id->get_ref<const std::string&>() == result->rule_identifier;
        });
        if (stored != s.latest_rule_results.end()) {
            core::Json entry = std::move(*stored);
            if (!carried) {
                store_result(entry, *result);
            }
            snapshot.push_back(std::move(entry));
        } else {
            snapshot.push_back(serialize_rule_result(*result));
        }
    }
    s.latest_rule_results = std::move(snapshot);
}

void ChallengeEngine::replay_reset(std::string_view reason, std::string_view timestamp) {
    if (!session_) {
        return;
    }
    ReplayResetEvent reset;
    reset.timestamp = timestamp;
    reset.session_id = session_->session_id;
    reset.reason = reason;
    publish(reset);
}

void ChallengeEngine::session_ended(std::string_view status, std::string_view timestamp) {
    if (!session_ || state_manager_ == nullptr) {
        return;
    }
    session_ = state_manager_->transition(*session_, status,
                                          "Challenge session ended with status " + std::string(status) + ".",
                                          timestamp);
    shutdown(false);
}

bool ChallengeEngine::flush_runtime_state(std::string_view reason) {
    if (!session_ || is_terminal_challenge_status(session_->status)) {
        return false;
    }
    const std::optional<ChallengeSession> stored = sessions_.get_session(session_->session_id);
    if (stored && is_terminal_challenge_status(stored->status)) {
        session_ = *stored;
        return false;
    }
    if (stored && *stored == *session_) {
        return false;
    }
    sessions_.save_session(*session_, reason);
    return true;
}

}  // namespace tav::challenge
