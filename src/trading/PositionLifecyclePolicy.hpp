// trading/PositionLifecyclePolicy.hpp
//
// How a position may live and end: overnight holding, same-session close,
// automatic square-off before the close, expiry, settlement and the kinds of
// close allowed. An immutable, versioned record identified by
// (lifecycle_policy_id, version).
//
// Only the square-off fields and `supports_partial_close` are read by any
// operation; the rest is declarative and carried into the mapping form.
#pragma once

#include <optional>
#include <string>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "trading/execution_vocabulary.hpp"

namespace tav::trading {

struct PositionLifecyclePolicyFields {
    std::string lifecycle_policy_id;
    std::string version;
    std::string display_name;
    bool can_hold_overnight = false;
    bool requires_same_session_close = false;
    bool supports_auto_square_off = false;
    std::optional<core::Microseconds> auto_square_off_offset_before_close;
    //! Local time of day in `auto_square_off_timezone`, since midnight.
    std::optional<core::Microseconds> auto_square_off_time;
    std::string auto_square_off_timezone = "UTC";
    OrderType auto_square_off_order_type = OrderType::MARKET;
    std::string auto_square_off_failure_policy = "retry_once_per_price_event";
    bool supports_expiry = false;
    std::string expiry_model = "external";
    bool supports_settlement = false;
    std::string settlement_model = "external";
    bool supports_forced_close = true;
    bool supports_margin_stop_out = true;
    bool supports_session_close_checks = false;
    bool supports_weekend_holding = true;
    bool supports_holiday_holding = true;
    bool supports_position_rollover = false;
    bool supports_contract_rollover = false;
    bool supports_manual_close = true;
    bool supports_partial_close = true;
    core::Json metadata = core::Json::object();
    std::string source = "built-in";
    bool experimental = false;
};

class PositionLifecyclePolicy {
public:
    //! Normalises the identifier, defaults the version to "1.0" and enforces,
    //! in this order (LifecyclePolicyError): "Same-session positions cannot
    //! also permit overnight holding." and "Auto square-off requires a local
    //! time or close offset.".
    explicit PositionLifecyclePolicy(PositionLifecyclePolicyFields fields);

    [[nodiscard]] const PositionLifecyclePolicyFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& lifecycle_policy_id() const noexcept { return fields_.lifecycle_policy_id; }
    [[nodiscard]] const std::string& policy_id() const noexcept { return fields_.lifecycle_policy_id; }
    [[nodiscard]] const std::string& version() const noexcept { return fields_.version; }
    [[nodiscard]] const std::string& display_name() const noexcept { return fields_.display_name; }
    [[nodiscard]] bool supports_auto_square_off() const noexcept { return fields_.supports_auto_square_off; }
    [[nodiscard]] bool supports_partial_close() const noexcept { return fields_.supports_partial_close; }

    //! The fields in order, the offset as "auto_square_off_offset_seconds" (a
    //! double; null when absent or zero) and the time as "HH:MM:SS[.ffffff]"
    //! (null when absent).
    [[nodiscard]] core::Json to_dict() const;

    //! Every field but the metadata.
    friend bool operator==(const PositionLifecyclePolicy& a, const PositionLifecyclePolicy& b) noexcept;

private:
    PositionLifecyclePolicyFields fields_;
};

}  // namespace tav::trading
