// trading/PositionLifecyclePolicy.cpp
#include "trading/PositionLifecyclePolicy.hpp"

#include <fmt/format.h>

#include "trading/LifecyclePolicyError.hpp"
#include "trading/policy_identifier.hpp"

namespace tav::trading {

namespace {

// Python's time.isoformat(): seconds always, microseconds only when present.
std::string time_of_day_text(core::Microseconds since_midnight) {
    const long long us = since_midnight.count();
    const long long seconds = us / 1'000'000;
    const long long fraction = us % 1'000'000;
    std::string text = fmt::format("{:02}:{:02}:{:02}", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    if (fraction != 0) {
        text += fmt::format(".{:06}", fraction);
    }
    return text;
}

}  // namespace

PositionLifecyclePolicy::PositionLifecyclePolicy(PositionLifecyclePolicyFields fields) : fields_(std::move(fields)) {
    fields_.lifecycle_policy_id = normalize_policy_id(fields_.lifecycle_policy_id);
    fields_.version = normalize_policy_version(fields_.version);
    if (fields_.metadata.is_null()) {
        fields_.metadata = core::Json::object();
    }
    if (fields_.requires_same_session_close && fields_.can_hold_overnight) {
        throw LifecyclePolicyError("Same-session positions cannot also permit overnight holding.");
    }
    if (fields_.supports_auto_square_off && !fields_.auto_square_off_time &&
        !fields_.auto_square_off_offset_before_close) {
        throw LifecyclePolicyError("Auto square-off requires a local time or close offset.");
    }
}

core::Json PositionLifecyclePolicy::to_dict() const {
    const auto& f = fields_;
    core::Json out = core::Json::object();
    out["lifecycle_policy_id"] = f.lifecycle_policy_id;
    out["version"] = f.version;
    out["display_name"] = f.display_name;
    out["can_hold_overnight"] = f.can_hold_overnight;
    out["requires_same_session_close"] = f.requires_same_session_close;
    out["supports_auto_square_off"] = f.supports_auto_square_off;
    if (f.auto_square_off_offset_before_close && f.auto_square_off_offset_before_close->count() != 0) {
        out["auto_square_off_offset_seconds"] =
            static_cast<double>(f.auto_square_off_offset_before_close->count()) / 1'000'000.0;
    } else {
        out["auto_square_off_offset_seconds"] = nullptr;
    }
    if (f.auto_square_off_time) {
        out["auto_square_off_time"] = time_of_day_text(*f.auto_square_off_time);
    } else {
        out["auto_square_off_time"] = nullptr;
    }
    out["auto_square_off_timezone"] = f.auto_square_off_timezone;
    out["auto_square_off_order_type"] = std::string(core::enum_text(f.auto_square_off_order_type));
    out["auto_square_off_failure_policy"] = f.auto_square_off_failure_policy;
    out["supports_expiry"] = f.supports_expiry;
    out["expiry_model"] = f.expiry_model;
    out["supports_settlement"] = f.supports_settlement;
    out["settlement_model"] = f.settlement_model;
    out["supports_forced_close"] = f.supports_forced_close;
    out["supports_margin_stop_out"] = f.supports_margin_stop_out;
    out["supports_session_close_checks"] = f.supports_session_close_checks;
    out["supports_weekend_holding"] = f.supports_weekend_holding;
    out["supports_holiday_holding"] = f.supports_holiday_holding;
    out["supports_position_rollover"] = f.supports_position_rollover;
    out["supports_contract_rollover"] = f.supports_contract_rollover;
    out["supports_manual_close"] = f.supports_manual_close;
    out["supports_partial_close"] = f.supports_partial_close;
    out["metadata"] = f.metadata;
    out["source"] = f.source;
    out["experimental"] = f.experimental;
    return out;
}

bool operator==(const PositionLifecyclePolicy& a, const PositionLifecyclePolicy& b) noexcept {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.lifecycle_policy_id == y.lifecycle_policy_id && x.version == y.version &&
           x.display_name == y.display_name && x.can_hold_overnight == y.can_hold_overnight &&
           x.requires_same_session_close == y.requires_same_session_close &&
           x.supports_auto_square_off == y.supports_auto_square_off &&
           x.auto_square_off_offset_before_close == y.auto_square_off_offset_before_close &&
           x.auto_square_off_time == y.auto_square_off_time &&
           x.auto_square_off_timezone == y.auto_square_off_timezone &&
           x.auto_square_off_order_type == y.auto_square_off_order_type &&
           x.auto_square_off_failure_policy == y.auto_square_off_failure_policy &&
           x.supports_expiry == y.supports_expiry && x.expiry_model == y.expiry_model &&
           x.supports_settlement == y.supports_settlement && x.settlement_model == y.settlement_model &&
           x.supports_forced_close == y.supports_forced_close &&
           x.supports_margin_stop_out == y.supports_margin_stop_out &&
           x.supports_session_close_checks == y.supports_session_close_checks &&
           x.supports_weekend_holding == y.supports_weekend_holding &&
           x.supports_holiday_holding == y.supports_holiday_holding &&
           x.supports_position_rollover == y.supports_position_rollover &&
           x.supports_contract_rollover == y.supports_contract_rollover &&
           x.supports_manual_close == y.supports_manual_close &&
           x.supports_partial_close == y.supports_partial_close && x.source == y.source &&
           x.experimental == y.experimental;
}

}  // namespace tav::trading
