// journal/JournalEntry.cpp
#include "journal/JournalEntry.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "core/Errors.hpp"

namespace tav::journal {

namespace {

core::Json number(const std::optional<double>& value) { return value ? core::Json(*value) : core::Json(nullptr); }

core::Json whole(const std::optional<std::int64_t>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

[[noreturn]] void wrong_kind(std::string_view name, std::string_view kind) {
    throw core::TypeError("JournalEntry member '" + std::string(name) + "' must be " + std::string(kind));
}

void read_text(const core::Json& object, std::string_view name, std::string& out) {
    const core::Json* value = core::find_key(object, name);
    if (value == nullptr) return;
    if (value->is_null()) {
        out.clear();
        return;
    }
    if (!value->is_string()) wrong_kind(name, "text");
    out = value->get<std::string>();
}

void read_number(const core::Json& object, std::string_view name, std::optional<double>& out) {
    const core::Json* value = core::find_key(object, name);
    if (value == nullptr) return;
    if (value->is_null()) {
        out.reset();
        return;
    }
    if (!value->is_number()) wrong_kind(name, "a number");
    out = value->get<double>();
}

void read_whole(const core::Json& object, std::string_view name, std::optional<std::int64_t>& out) {
    const core::Json* value = core::find_key(object, name);
    if (value == nullptr) return;
    if (value->is_null()) {
        out.reset();
        return;
    }
    if (value->is_number_integer()) {
        out = value->get<std::int64_t>();
        return;
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15) {
            out = static_cast<std::int64_t>(d);
            return;
        }
    }
    wrong_kind(name, "a whole number");
}

constexpr std::array<std::string_view, 26> FIELDS{
    "trade_id",        "entry_time",      "exit_time",       "direction",        "profit_loss",
    "entry_commission", "exit_commission", "total_commission", "swap_days",       "long_swap_rate",
    "short_swap_rate", "accumulated_swap", "final_swap",     "gross_profit",     "total_costs",
    "net_profit",      "rr",              "notes",           "setup_tag",        "mistake_tag",
    "screenshot_path", "required_margin", "used_margin_at_entry", "equity_at_entry", "spread_snapshot",
    "order_number"};

}  // namespace

core::Json JournalEntry::to_json() const {
    core::Json out = core::Json::object();
    out["trade_id"] = trade_id;
    out["entry_time"] = entry_time;
    out["exit_time"] = exit_time;
    out["direction"] = direction;
    out["profit_loss"] = number(profit_loss);
    out["entry_commission"] = number(entry_commission);
    out["exit_commission"] = number(exit_commission);
    out["total_commission"] = number(total_commission);
    out["swap_days"] = whole(swap_days);
    out["long_swap_rate"] = number(long_swap_rate);
    out["short_swap_rate"] = number(short_swap_rate);
    out["accumulated_swap"] = number(accumulated_swap);
    out["final_swap"] = number(final_swap);
    out["gross_profit"] = number(gross_profit);
    out["total_costs"] = number(total_costs);
    out["net_profit"] = number(net_profit);
    out["rr"] = number(rr);
    out["notes"] = notes;
    out["setup_tag"] = setup_tag;
    out["mistake_tag"] = mistake_tag;
    out["screenshot_path"] = screenshot_path;
    out["required_margin"] = number(required_margin);
    out["used_margin_at_entry"] = number(used_margin_at_entry);
    out["equity_at_entry"] = number(equity_at_entry);
    out["spread_snapshot"] = spread_snapshot;
    out["order_number"] = order_number;
    return out;
}

JournalEntry JournalEntry::from_json(const core::Json& object) {
    if (!object.is_object()) throw core::TypeError("JournalEntry must be built from an object");
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (const std::string_view field : FIELDS) known = known || field == name;
        if (!known) throw core::TypeError("JournalEntry got an unexpected member '" + name + "'");
    }
    for (const std::string_view required : {"trade_id", "direction", "profit_loss"}) {
        if (core::find_key(object, required) == nullptr) {
            throw core::TypeError("JournalEntry is missing the member '" + std::string(required) + "'");
        }
    }
    JournalEntry entry;
    read_text(object, "trade_id", entry.trade_id);
    read_text(object, "entry_time", entry.entry_time);
    read_text(object, "exit_time", entry.exit_time);
    read_text(object, "direction", entry.direction);
    read_number(object, "profit_loss", entry.profit_loss);
    read_number(object, "entry_commission", entry.entry_commission);
    read_number(object, "exit_commission", entry.exit_commission);
    read_number(object, "total_commission", entry.total_commission);
    read_whole(object, "swap_days", entry.swap_days);
    read_number(object, "long_swap_rate", entry.long_swap_rate);
    read_number(object, "short_swap_rate", entry.short_swap_rate);
    read_number(object, "accumulated_swap", entry.accumulated_swap);
    read_number(object, "final_swap", entry.final_swap);
    read_number(object, "gross_profit", entry.gross_profit);
    read_number(object, "total_costs", entry.total_costs);
    read_number(object, "net_profit", entry.net_profit);
    read_number(object, "rr", entry.rr);
    read_text(object, "notes", entry.notes);
    read_text(object, "setup_tag", entry.setup_tag);
    read_text(object, "mistake_tag", entry.mistake_tag);
    read_text(object, "screenshot_path", entry.screenshot_path);
    read_number(object, "required_margin", entry.required_margin);
    read_number(object, "used_margin_at_entry", entry.used_margin_at_entry);
    read_number(object, "equity_at_entry", entry.equity_at_entry);
    if (const core::Json* snapshot = core::find_key(object, "spread_snapshot")) {
        if (!snapshot->is_null() && !snapshot->is_object()) {
            wrong_kind("spread_snapshot", "an object");
        } else {
            entry.spread_snapshot = *snapshot;
        }
    }
    read_text(object, "order_number", entry.order_number);
    return entry;
}

bool is_editable_journal_field(std::string_view field) noexcept {
    return field == "notes" || field == "setup_tag" || field == "mistake_tag";
}

}  // namespace tav::journal
