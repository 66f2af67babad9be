// challenge/ChallengeSession.cpp
#include "challenge/ChallengeSession.hpp"

#include <string_view>

#include "challenge/DrawdownPolicy.hpp"
#include "challenge/StoredValues.hpp"
#include "core/Errors.hpp"

namespace tav::challenge {
namespace {

core::Json optional_text(const std::optional<std::string>& text) {
    return text ? core::Json(*text) : core::Json();
}

template <typename T>
core::Json json_array(const std::vector<T>& items) {
    core::Json out = core::Json::array();
    for (const auto& item : items) {
        out.push_back(item);
    }
    return out;
}

// Sets `key` to `value` unless the mapping already holds it (null included).
void fill(core::Json& data, std::string_view key, core::Json value) {
    if (!data.contains(key)) {
        data[std::string(key)] = std::move(value);
    }
}

std::optional<std::string> absent_if_empty(const core::Json& value) {
    std::string text = stored_string(value);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

// Stored statuses are upper-cased, not trimmed: " active " is no status.
std::string read_status(const core::Json& value) {
    const std::string text = stored_string(value);
    if (text.empty()) {
        return std::string(CHALLENGE_STATUS_CREATED);
    }
    std::string status = ascii_upper(text);
    if (!is_challenge_status(status)) {
        throw core::ValueError("Invalid challenge session status: " + quoted_value(value));
    }
    return status;
}

std::vector<std::string> text_items(const core::Json& value, bool drop_empty) {
    std::vector<std::string> out;
    if (!value.is_array()) {
        return out;
    }
    out.reserve(value.size());
    for (const auto& item : value) {
        std::string text = stored_string(item);
        if (!drop_empty || !text.empty()) {
            out.push_back(std::move(text));
        }
    }
    return out;
}

std::vector<core::Json> object_items(const core::Json& value) {
    std::vector<core::Json> out;
    if (!value.is_array()) {
        return out;
    }
    for (const auto& item : value) {
        if (item.is_object()) {
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace

core::Json ChallengeSession::to_dict() const {
    core::Json out = core::Json::object();
    out["session_id"] = session_id;
    out["challenge_definition_id"] = challenge_definition_id;
    out["challenge_name"] = challenge_name;
    out["start_timestamp"] = start_timestamp;
    out["end_timestamp"] = optional_text(end_timestamp);
    out["status"] = status;
    out["starting_balance"] = starting_balance;
    out["starting_equity"] = starting_equity;
    out["profit_target"] = profit_target;
    out["profit_target_type"] = profit_target_type;
    out["daily_loss_limit"] = daily_loss_limit;
    out["daily_loss_limit_type"] = daily_loss_limit_type;
    out["maximum_drawdown"] = maximum_drawdown;
    out["maximum_drawdown_type"] = maximum_drawdown_type;
    out["drawdown_policy"] = drawdown_policy;
    out["minimum_trading_days"] = minimum_trading_days;
    out["current_balance"] = current_balance;
    out["current_equity"] = current_equity;
    out["peak_equity"] = peak_equity;
    out["lowest_equity"] = lowest_equity;
    out["current_drawdown"] = current_drawdown;
    out["maximum_drawdown_reached"] = maximum_drawdown_reached;
    out["current_profit"] = current_profit;
    out["floating_profit"] = floating_profit;
    out["closed_profit"] = closed_profit;
    out["daily_start_balance"] = daily_start_balance;
    out["current_daily_loss"] = current_daily_loss;
    out["trading_days"] = trading_days;
    out["current_trading_day"] = current_trading_day;
    out["trading_day_history"] = json_array(trading_day_history);
    out["closed_trades"] = closed_trades;
    out["open_trades"] = open_trades;
    out["failure_reason"] = optional_text(failure_reason);
    out["completion_reasons"] = json_array(completion_reasons);
    out["completion_rule_details"] = json_array(completion_rule_details);
    out["latest_evaluation_time"] = latest_evaluation_time;
    out["latest_event_type"] = latest_event_type;
    out["latest_rule_results"] = json_array(latest_rule_results);
    return out;
}

ChallengeSession ChallengeSession::from_dict(const core::Json& mapping) {
    if (!mapping.is_object()) {
        throw core::TypeError("A challenge session must be a JSON object.");
    }
    core::Json data = mapping;
    if (!data.contains("session_id")) {
        data["session_id"] = new_challenge_id();
    }
    fill(data, "starting_balance", 0.0);
    fill(data, "starting_equity", data["starting_balance"]);
    fill(data, "current_balance", data["starting_balance"]);
    fill(data, "current_equity", data["current_balance"]);
    fill(data, "peak_equity", data["current_equity"]);
    fill(data, "lowest_equity", data["current_equity"]);
    fill(data, "daily_start_balance", data["starting_balance"]);
    const auto number = [&data](std::string_view key, double missing) {
        const core::Json* value = core::find_key(data, key);
        return value == nullptr ? missing : stored_double(*value);
    };
    const auto whole = [&data](std::string_view key) {
        const core::Json* value = core::find_key(data, key);
        return value == nullptr ? 0 : stored_int(*value);
    };
    const auto text = [&data](std::string_view key, std::string_view fallback = {}) {
        const core::Json* value = core::find_key(data, key);
        return value == nullptr ? std::string(fallback) : stored_string_or(*value, fallback);
    };
    const core::Json none;
    const auto member = [&data, &none](std::string_view key) -> const core::Json& {
        const core::Json* value = core::find_key(data, key);
        return value == nullptr ? none : *value;
    };

    // Designated in field order: the clauses run in this order and no default id is drawn.
    return ChallengeSession{
        .session_id = stored_string(data["session_id"]),
        .challenge_definition_id = text("challenge_definition_id"),
        .challenge_name = text("challenge_name"),
        .start_timestamp = text("start_timestamp"),
        .end_timestamp = absent_if_empty(member("end_timestamp")),
        .status = read_status(member("status")),
        .starting_balance = number("starting_balance", 0.0),
        .starting_equity = number("starting_equity", 0.0),
        .profit_target = number("profit_target", 0.0),
        .profit_target_type = text("profit_target_type", "currency"),
        .daily_loss_limit = number("daily_loss_limit", 0.0),
        .daily_loss_limit_type = text("daily_loss_limit_type", "currency"),
        .maximum_drawdown = number("maximum_drawdown", 0.0),
        .maximum_drawdown_type = text("maximum_drawdown_type", "currency"),
        .drawdown_policy = normalize_drawdown_policy(member("drawdown_policy")),
        .minimum_trading_days = whole("minimum_trading_days"),
        .current_balance = number("current_balance", 0.0),
        .current_equity = number("current_equity", 0.0),
        .peak_equity = number("peak_equity", 0.0),
        .lowest_equity = number("lowest_equity", 0.0),
        .current_drawdown = number("current_drawdown", 0.0),
        .maximum_drawdown_reached = number("maximum_drawdown_reached", 0.0),
        .current_profit = number("current_profit", 0.0),
        .floating_profit = number("floating_profit", 0.0),
        .closed_profit = number("closed_profit", 0.0),
        .daily_start_balance = number("daily_start_balance", 0.0),
        .current_daily_loss = number("current_daily_loss", 0.0),
        .trading_days = whole("trading_days"),
        .current_trading_day = text("current_trading_day"),
        .trading_day_history = text_items(member("trading_day_history"), false),
        .closed_trades = whole("closed_trades"),
        .open_trades = whole("open_trades"),
        .failure_reason = absent_if_empty(member("failure_reason")),
        .completion_reasons = text_items(member("completion_reasons"), true),
        .completion_rule_details = object_items(member("completion_rule_details")),
        .latest_evaluation_time = text("latest_evaluation_time"),
        .latest_event_type = text("latest_event_type"),
        .latest_rule_results = object_items(member("latest_rule_results"))
    };
}

ChallengeSession ChallengeSession::rebuild(const core::Json& changes) const {
    core::Json data = to_dict();
    if (changes.is_object()) {
        for (const auto& [key, value] : changes.items()) {
            data[key] = value;
        }
    }
    return from_dict(data);
}

namespace {

// Overwrites `to` with `from` value by value where both have the same shape;
// anything else is copied whole.
void assign_json(core::Json& to, const core::Json& from) {
    if (to.type() != from.type()) {
        to = from;
        return;
    }
    if (from.is_object()) {
        if (to.size() != from.size()) {
            to = from;
            return;
        }
        auto out = to.begin();
        for (auto in = from.begin(); in != from.end(); ++in, ++out) {
            if (out.key() != in.key()) {
                to = from;  // another shape: whatever was overwritten so far is replaced
                return;
            }
            assign_json(out.value(), in.value());
        }
    } else if (from.is_array()) {
        if (to.size() != from.size()) {
            to = from;
            return;
        }
        for (std::size_t i = 0; i < from.size(); ++i) {
            assign_json(to[i], from[i]);
        }
    } else if (from.is_string()) {
        to.get_ref<std::string&>() = from.get_ref<const std::string&>();
    } else {
        to = from;  // numbers, booleans and null hold no memory
    }
}

void assign_json_list(std::vector<core::Json>& to, const std::vector<core::Json>& from) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        assign_json(to[i], from[i]);
    }
}

}  // namespace

void assign_session(ChallengeSession& to, const ChallengeSession& from) {
    if (&to == &from) {
        return;
    }
    // Every field is listed below; a field added to the session must be added here too.
    static_assert(sizeof(ChallengeSession) == 712, "assign_session must copy every field of ChallengeSession");
    to.session_id = from.session_id;
    to.challenge_definition_id = from.challenge_definition_id;
    to.challenge_name = from.challenge_name;
    to.start_timestamp = from.start_timestamp;
    to.end_timestamp = from.end_timestamp;
    to.status = from.status;
    to.starting_balance = from.starting_balance;
    to.starting_equity = from.starting_equity;
    to.profit_target = from.profit_target;
    to.profit_target_type = from.profit_target_type;
    to.daily_loss_limit = from.daily_loss_limit;
    to.daily_loss_limit_type = from.daily_loss_limit_type;
    to.maximum_drawdown = from.maximum_drawdown;
    to.maximum_drawdown_type = from.maximum_drawdown_type;
    to.drawdown_policy = from.drawdown_policy;
    to.minimum_trading_days = from.minimum_trading_days;
    to.current_balance = from.current_balance;
    to.current_equity = from.current_equity;
    to.peak_equity = from.peak_equity;
    to.lowest_equity = from.lowest_equity;
    to.current_drawdown = from.current_drawdown;
    to.maximum_drawdown_reached = from.maximum_drawdown_reached;
    to.current_profit = from.current_profit;
    to.floating_profit = from.floating_profit;
    to.closed_profit = from.closed_profit;
    to.daily_start_balance = from.daily_start_balance;
    to.current_daily_loss = from.current_daily_loss;
    to.trading_days = from.trading_days;
    to.current_trading_day = from.current_trading_day;
    to.trading_day_history = from.trading_day_history;
    to.closed_trades = from.closed_trades;
    to.open_trades = from.open_trades;
    to.failure_reason = from.failure_reason;
    to.completion_reasons = from.completion_reasons;
    assign_json_list(to.completion_rule_details, from.completion_rule_details);
    to.latest_evaluation_time = from.latest_evaluation_time;
    to.latest_event_type = from.latest_event_type;
    assign_json_list(to.latest_rule_results, from.latest_rule_results);
}

}  // namespace tav::challenge
