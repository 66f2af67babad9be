// trading/FinancingAccrual.cpp
#include "trading/FinancingAccrual.hpp"

#include "trading/cost_money.hpp"
#include "trading/cost_record_json.hpp"

namespace tav::trading {

std::string FinancingAccrual::accrual_id() const {
    return trade_id + ":" + financing_profile_id + ":" + accrual_period_end;
}

core::Json FinancingAccrual::to_dict() const {
    core::Json out = core::Json::object();
    out["financing_profile_id"] = financing_profile_id;
    out["financing_profile_version"] = financing_profile_version;
    out["trade_id"] = trade_id;
    out["accrual_period_start"] = accrual_period_start;
    out["accrual_period_end"] = accrual_period_end;
    out["side"] = side;
    out["basis_amount"] = money_text(basis_amount);
    out["rate_snapshot"] = money_text(rate_snapshot);
    out["day_multiplier"] = day_multiplier;
    out["amount"] = money_text(amount);
    out["currency"] = currency;
    out["precision"] = precision;
    out["model_type"] = std::string(core::enum_text(model_type));
    out["accrual_id"] = accrual_id();
    return out;
}

FinancingAccrual FinancingAccrual::from_dict(const core::Json& m) {
    FinancingAccrual a;
    a.financing_profile_id = cost_json::text(m, "financing_profile_id");
    a.financing_profile_version = cost_json::text(m, "financing_profile_version", "1");
    a.trade_id = cost_json::text(m, "trade_id");
    a.accrual_period_start = cost_json::text(m, "accrual_period_start");
    a.accrual_period_end = cost_json::text(m, "accrual_period_end");
    a.side = cost_json::text(m, "side");
    a.basis_amount = cost_json::money_value(m, "basis_amount");
    a.rate_snapshot = cost_json::money_value(m, "rate_snapshot");
    a.day_multiplier = cost_json::integer(m, "day_multiplier", 1);
    a.amount = cost_json::money_value(m, "amount");
    a.currency = cost_json::text(m, "currency");
    a.precision = cost_json::integer(m, "precision", 2);
    a.model_type = cost_json::enumeration<FinancingModelType>(m, "model_type", "none");
    return a;
}

}  // namespace tav::trading
