// trading/cost_allocation_reading.cpp
#include "trading/cost_allocation_reading.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "trading/FinancingAccrual.hpp"
#include "trading/TaxBreakdown.hpp"

namespace tav::trading {
namespace {

// The ledger's keys, then its charge breakdowns' own.
constexpr std::array<std::string_view, 17> LEDGER_KEYS{
    "trade_id",           "charge_profile_id", "charge_profile_version", "tax_profile_id",
    "tax_profile_version", "financing_profile_id", "financing_profile_version", "charge_breakdowns",
    "tax_breakdowns",     "financing_accruals", "applied_event_ids",       "total_charges",
    "total_taxes",        "total_financing",   "total_cost",              "currency",
    "migration_metadata"};
constexpr std::array<std::string_view, 10> BREAKDOWN_KEYS{
    "charge_profile_id", "charge_profile_version", "components",   "grand_total", "commission_total",
    "brokerage_total",   "pre_tax_total",         "currency",     "precision",   "calculation_metadata"};
constexpr auto ALL_KEYS = [] {
    std::array<std::string_view, LEDGER_KEYS.size() + BREAKDOWN_KEYS.size()> out{};
    std::size_t at = 0;
    for (const std::string_view key : LEDGER_KEYS) out[at++] = key;
    for (const std::string_view key : BREAKDOWN_KEYS) out[at++] = key;
    return out;
}();

template <std::size_t N>
std::optional<std::size_t> key_index(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) return i;
    }
    return std::nullopt;
}

class LedgerReader {
public:
    LedgerReader(core::JsonCursor& cursor, const CostLedgerReadingRules& rules) : cursor_(&cursor), rules_(&rules) {}

    bool ledger(TradeCostAllocation& out) {
        if (cursor_->peek() != '{' || !cursor_->enter_object()) return false;
        std::uint32_t seen = 0;
        std::string_view key;
        while (cursor_->next_key(key)) {
            const std::optional<std::size_t> at = key_index(LEDGER_KEYS, key);
            if (!at || (seen & (1U << *at)) != 0) return false;
            seen |= 1U << *at;
            bool read = false;
            switch (*at) {
                case 0: read = text(out.trade_id, {}); break;
                case 1: read = text(out.charge_profile_id, {}); break;
                case 2: read = text(out.charge_profile_version, {}); break;
                case 3: read = text(out.tax_profile_id, {}); break;
                case 4: read = text(out.tax_profile_version, {}); break;
                case 5: read = text(out.financing_profile_id, {}); break;
                case 6: read = text(out.financing_profile_version, {}); break;
                case 7:
                    read = list([&] {
                        if (cursor_->peek() != '{') return false;
                        return breakdown(out.charge_breakdowns.emplace_back());
                    });
                    break;
                case 8:
                    read = list([&] { return record_tree(2, [&](const core::Json& tree) {
                        out.tax_breakdowns.push_back(TaxBreakdown::from_dict(tree));
                    }); });
                    break;
                case 9:
                    read = list([&] { return record_tree(2, [&](const core::Json& tree) {
                        out.financing_accruals.push_back(FinancingAccrual::from_dict(tree));
                    }); });
                    break;
                case 10:
                    read = list([&] {
                        std::string id;
                        if (cursor_->peek() != '"' || !text(id, {})) return false;
                        out.applied_event_ids.insert(std::move(id));
                        return true;
                    });
                    break;
                case 15: read = text(out.currency, {}); break;
                case 16: read = mapping(out.migration_metadata, 1); break;
                default: read = ignored_text(); break;  // the totals, made again from the lists
            }
            if (!read) return false;
        }
        return !cursor_->failed();
    }

private:
    bool breakdown(ChargeBreakdown& out) {
        if (!cursor_->enter_object()) return false;
        std::uint32_t seen = 0;
        bool has_version = false;
        std::string_view key;
        while (cursor_->next_key(key)) {
            const std::optional<std::size_t> at = key_index(BREAKDOWN_KEYS, key);
            if (!at || (seen & (1U << *at)) != 0) return false;
            seen |= 1U << *at;
            bool read = false;
            switch (*at) {
                case 0: read = text(out.charge_profile_id, {}); break;
                case 1:
                    read = text(out.charge_profile_version, "1");
                    has_version = true;
                    break;
                case 2:
                    read = list([&] { return record_tree(4, [&](const core::Json& tree) {
                        out.components.push_back(ChargeComponent::from_dict(tree));
                    }); });
                    break;
                case 7: read = text(out.currency, {}); break;
                case 8: read = integer(out.precision, 2); break;
                case 9: read = mapping(out.calculation_metadata, 3); break;
                default: read = ignored_text(); break;  // the totals, made again from the components
            }
            if (!read) return false;
        }
        if (!has_version) out.charge_profile_version = "1";
        return !cursor_->failed();
    }

    // A text as cost_json::text reads a string or null: empty gives `fallback`.
    bool text(std::string& into, std::string_view fallback) {
        const char next = cursor_->peek();
        if (next == 'n') return null_value() && (into.assign(fallback), true);
        std::string_view view;
        if (next != '"' || !cursor_->string(view) || view.size() > rules_->longest_text) return false;
        into.assign(view.empty() ? fallback : view);
        return true;
    }

    bool ignored_text() {
        std::string_view view;
        return cursor_->peek() == '"' && cursor_->string(view) && view.size() <= rules_->longest_text;
    }

    // A whole number as cost_json::integer reads a JSON number or null.
    bool integer(int& into, int fallback) {
        const char next = cursor_->peek();
        if (next == 'n') return null_value() && (into = fallback, true);
        core::JsonNumber number;
        if (!(next == '-' || (next >= '0' && next <= '9')) || !cursor_->number(number)) return false;
        switch (number.kind) {
            case core::JsonNumber::Kind::UNSIGNED: into = static_cast<int>(number.unsigned_value); break;
            case core::JsonNumber::Kind::INTEGER: into = static_cast<int>(number.integer); break;
            case core::JsonNumber::Kind::FLOAT:
                if (!std::isfinite(number.real)) return false;
                into = static_cast<int>(std::trunc(number.real));
                break;
        }
        return true;
    }

    // A mapping as cost_json::object reads it (null: an empty one).
    bool mapping(core::Json& into, int depth) {
        const char next = cursor_->peek();
        if (next == 'n') return null_value() && (into = core::Json::object(), true);
        if (next != '{' || !cursor_->value(into)) return false;
        return passes(into, depth);
    }

    // A list's elements through `element`; a null list holds none.
    template <class Element>
    bool list(Element&& element) {
        const char next = cursor_->peek();
        if (next == 'n') return null_value();
        if (next != '[' || !cursor_->enter_array()) return false;
        while (cursor_->next_element()) {
            if (!element()) return false;
        }
        return !cursor_->failed();
    }

    // A mapping read as a tree, `depth` levels below the ledger, handed to
    // `rebuild`; what its reader refuses is another form.
    template <class Rebuild>
    bool record_tree(int depth, Rebuild&& rebuild) {
        if (cursor_->peek() != '{' || !cursor_->value(tree_) || !passes(tree_, depth)) return false;
        try {
            rebuild(tree_);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return false;  // the tree's road meets the error where the restore does
        }
        return true;
    }

    bool null_value() {
        core::Json value;
        return cursor_->value(value) && value.is_null();
    }

    bool passes(const core::Json& tree, int depth) const {
        return !rules_->tree_passes || rules_->tree_passes(tree, depth);
    }

    core::JsonCursor* cursor_;
    const CostLedgerReadingRules* rules_;
    core::Json tree_;
};

}  // namespace

bool read_stored_cost_allocation(core::JsonCursor& cursor, TradeCostAllocation& out,
                                 const CostLedgerReadingRules& rules) {
    return LedgerReader(cursor, rules).ledger(out);
}

std::span<const std::string_view> stored_cost_allocation_keys() noexcept { return ALL_KEYS; }

}  // namespace tav::trading
