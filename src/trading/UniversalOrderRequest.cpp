// trading/UniversalOrderRequest.cpp
#include "trading/UniversalOrderRequest.hpp"

#include <algorithm>
#include <cctype>

#include "trading/execution_record_values.hpp"

namespace tav::trading {

using namespace record_values;

namespace {

template <class E>
core::Json enum_or_null(const std::optional<E>& value) {
    return value ? core::Json(std::string(core::enum_text(*value))) : core::Json(nullptr);
}

template <class E>
std::optional<E> optional_enum_at(const core::Json& object, std::string_view key) {
    const std::string text = text_at(object, key);
    if (text.empty()) {
        return std::nullopt;
    }
    return core::parse_enum_strict<E>(text);
}

}  // namespace

UniversalOrderRequest::UniversalOrderRequest(UniversalOrderRequestFields fields) : fields_(std::move(fields)) {
    std::transform(fields_.side.begin(), fields_.side.end(), fields_.side.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (fields_.metadata.is_null()) {
        fields_.metadata = core::Json::object();
    }
}

core::Json UniversalOrderRequest::to_dict() const {
    const auto& f = fields_;
    core::Json out = core::Json::object();
    out["order_id"] = f.order_id;
    out["side"] = f.side;
    out["order_type"] = std::string(core::enum_text(f.order_type));
    out["quantity"] = f.quantity.to_persistence_value();
    out["submitted_at"] = iso_datetime_text(f.submitted_at);
    out["limit_price"] = persisted(f.limit_price);
    out["stop_price"] = persisted(f.stop_price);
    out["trailing_offset"] = persisted(f.trailing_offset);
    out["time_in_force"] = enum_or_null(f.time_in_force);
    out["fill_policy"] = enum_or_null(f.fill_policy);
    out["expires_at"] = persisted(f.expires_at);
    out["metadata"] = f.metadata;
    out["parent_order_id"] = f.parent_order_id;
    core::Json linked = core::Json::array();
    for (const auto& id : f.linked_order_ids) {
        linked.push_back(id);
    }
    out["linked_order_ids"] = std::move(linked);
    out["simulation_event_id"] = f.simulation_event_id;
    return out;
}

UniversalOrderRequest UniversalOrderRequest::from_dict(const core::Json& payload) {
    UniversalOrderRequestFields f;
    f.order_id = required_text_at(payload, "order_id");
    f.side = required_text_at(payload, "side");
    f.order_type = core::parse_enum_strict<OrderType>(required_text_at(payload, "order_type"));
    f.quantity = instruments::quantity_from_json(core::require_key(payload, "quantity"));
    f.submitted_at = required_datetime_at(payload, "submitted_at");
    f.limit_price = optional_decimal_at(payload, "limit_price");
    f.stop_price = optional_decimal_at(payload, "stop_price");
    f.trailing_offset = optional_decimal_at(payload, "trailing_offset");
    f.time_in_force = optional_enum_at<TimeInForce>(payload, "time_in_force");
    f.fill_policy = optional_enum_at<FillPolicy>(payload, "fill_policy");
    f.expires_at = optional_datetime_at(payload, "expires_at");
    if (const core::Json* metadata = core::find_key(payload, "metadata"); metadata && metadata->is_object()) {
        f.metadata = *metadata;
    }
    f.parent_order_id = text_at(payload, "parent_order_id");
    f.linked_order_ids = texts_at(payload, "linked_order_ids");
    f.simulation_event_id = text_at(payload, "simulation_event_id");
    return UniversalOrderRequest(std::move(f));
}

bool operator==(const UniversalOrderRequest& a, const UniversalOrderRequest& b) noexcept {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.order_id == y.order_id && x.side == y.side && x.order_type == y.order_type &&
           x.quantity == y.quantity && x.submitted_at == y.submitted_at && x.limit_price == y.limit_price &&
           x.stop_price == y.stop_price && x.trailing_offset == y.trailing_offset &&
           x.time_in_force == y.time_in_force && x.fill_policy == y.fill_policy && x.expires_at == y.expires_at &&
           x.parent_order_id == y.parent_order_id && x.linked_order_ids == y.linked_order_ids &&
           x.simulation_event_id == y.simulation_event_id;
}

}  // namespace tav::trading
