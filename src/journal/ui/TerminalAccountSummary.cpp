// journal/ui/TerminalAccountSummary.cpp
#include "journal/ui/TerminalAccountSummary.hpp"

#include <QGridLayout>
#include <QLabel>

#include <cmath>
#include <optional>

#include "journal/AccountAnalytics.hpp"
#include "journal/ui/TerminalFormat.hpp"

namespace tav::journal {
namespace {

constexpr std::size_t USED_MARGIN = 4;
constexpr std::size_t FREE_MARGIN = 5;
constexpr std::size_t MARGIN_LEVEL = 6;
constexpr std::size_t TOTAL_COSTS = 7;
constexpr std::size_t CURRENCY = 8;
constexpr std::size_t OPEN_COUNT = 9;
constexpr std::size_t PENDING_COUNT = 10;

//! A mapping value as a decimal; absent when missing, null or not a finite number.
std::optional<core::Decimal> json_decimal(const core::Json& mapping, std::string_view key) {
    const auto found = mapping.find(std::string(key));
    if (found == mapping.end() || found->is_null()) {
        return std::nullopt;
    }
    if (found->is_number()) {
        return coerce_optional(std::optional<double>(found->get<double>()));
    }
    if (found->is_string()) {
        const std::string text = found->get<std::string>();
        return coerce_optional(std::optional<std::string_view>(text));
    }
    return std::nullopt;
}

std::string count_text(const std::optional<core::Decimal>& value) {
    if (!value) {
        return "0";
    }
    const double number = value->to_double();
    return std::isfinite(number) ? std::to_string(static_cast<long long>(std::trunc(number))) : std::string("0");
}

}  // namespace

TerminalAccountSummary::TerminalAccountSummary(TerminalPanel& panel) : panel_(panel) {
    QGridLayout& grid = *panel_.account_summary_grid_;
    for (std::size_t index = 0; index < ACCOUNT_SUMMARY_KEYS.size(); ++index) {
        const auto& [key, name] = ACCOUNT_SUMMARY_KEYS[index];
        const QString label_name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        auto* label = new QLabel(label_name + ": 0", panel_.trades_page_);
        label->setObjectName(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        label->setAccessibleName("Account exposure " + label_name);
        if (const MetricDefinition* definition = find_metric_definition(key)) {
            label->setToolTip(QString::fromUtf8(definition->source.data(),
                                                static_cast<qsizetype>(definition->source.size())) +
                              "\n" +
                              QString::fromUtf8(definition->definition.data(),
                                                static_cast<qsizetype>(definition->definition.size())));
        }
        grid.addWidget(label, static_cast<int>(index / 6), static_cast<int>(index % 6));
        labels_[index] = label;
        values_[index] = "0";
    }
}

QLabel* TerminalAccountSummary::label(std::string_view key) const {
    for (std::size_t index = 0; index < ACCOUNT_SUMMARY_KEYS.size(); ++index) {
        if (ACCOUNT_SUMMARY_KEYS[index].first == key) {
            return labels_[index];
        }
    }
    return nullptr;
}

std::string TerminalAccountSummary::label_name(std::size_t index) const {
    const auto& [key, name] = ACCOUNT_SUMMARY_KEYS[index];
    if (panel_.trade_ui_ && (index == USED_MARGIN || index == FREE_MARGIN || index == MARGIN_LEVEL)) {
        if (std::optional<std::string> presented = panel_.trade_ui_->account_capital.label_for(key)) {
            return *presented;
        }
    }
    return std::string(name);
}

void TerminalAccountSummary::fill(const TerminalAccountInput& input) {
    const auto money = [this](const std::optional<core::Decimal>& value) {
        return panel_.format_money(value.value_or(core::Decimal{}));
    };
    if (const auto* snapshot = std::get_if<AccountAnalyticsSnapshot>(&input)) {
        values_[0] = money(snapshot->unrealized_pl);
        values_[1] = money(snapshot->realized_pl);
        values_[2] = money(snapshot->balance);
        values_[3] = money(snapshot->equity);
        values_[USED_MARGIN] = money(snapshot->used_margin);
        values_[FREE_MARGIN] = money(snapshot->free_margin);
        values_[MARGIN_LEVEL] = terminal_margin_level_text(snapshot->margin_level);
        values_[TOTAL_COSTS] = snapshot->total_costs ? money(snapshot->total_costs) : std::string(MARGIN_UNAVAILABLE);
        values_[CURRENCY] = snapshot->account_currency.empty() ? std::string("Not recorded") : snapshot->account_currency;
        values_[OPEN_COUNT] = std::to_string(snapshot->open_position_count);
        values_[PENDING_COUNT] = std::to_string(snapshot->pending_order_count);
    } else {
        const core::Json& raw = std::get<core::Json>(input);
        const core::Json mapping = raw.is_object() ? raw : core::Json::object();
        const auto has = [&mapping](std::string_view key) { return mapping.contains(std::string(key)); };
        values_[0] = money(has("unrealized_pl") ? json_decimal(mapping, "unrealized_pl")
                                                : json_decimal(mapping, "current_pnl"));
        values_[1] = money(json_decimal(mapping, "realized_pl"));
        values_[2] = money(json_decimal(mapping, "balance"));
        values_[3] = money(json_decimal(mapping, "equity"));
        values_[USED_MARGIN] = money(json_decimal(mapping, "used_margin"));
        values_[FREE_MARGIN] = money(json_decimal(mapping, "free_margin"));
        const auto level = mapping.find("margin_level");
        if (level == mapping.end() || level->is_null()) {
            values_[MARGIN_LEVEL] = std::string(NO_MARGIN_USED);
        } else if (level->is_number()) {
            values_[MARGIN_LEVEL] = terminal_margin_level_text(std::optional<double>(level->get<double>()));
        } else if (level->is_string()) {
            values_[MARGIN_LEVEL] = terminal_margin_level_text(std::string_view(level->get_ref<const std::string&>()));
        } else {
            values_[MARGIN_LEVEL] = std::string(MARGIN_UNAVAILABLE);
        }
        const std::optional<core::Decimal> costs = json_decimal(mapping, "total_costs");
        values_[TOTAL_COSTS] = costs ? money(costs) : std::string(MARGIN_UNAVAILABLE);
        std::string currency;
        if (const auto found = mapping.find("account_currency"); found != mapping.end()) {
            currency = found->is_string() ? found->get<std::string>() : std::string();
        } else {
            currency = panel_.trade_ui_ ? panel_.trade_ui_->account_currency : std::string(UNKNOWN_CURRENCY);
        }
        values_[CURRENCY] = currency.empty() ? std::string("Not recorded") : currency;
        values_[OPEN_COUNT] = count_text(json_decimal(mapping, "open_position_count"));
        values_[PENDING_COUNT] = count_text(json_decimal(mapping, "pending_order_count"));
    }
    for (std::size_t index = 0; index < labels_.size(); ++index) {
        labels_[index]->setText(QString::fromStdString(label_name(index) + ": " + values_[index]));
    }
    apply_capital_presentation();
    panel_.last_account_summary_ = input;
}

void TerminalAccountSummary::apply_capital_presentation() {
    if (!panel_.trade_ui_) {
        return;
    }
    const instruments::AccountCapitalPresentation& presentation = panel_.trade_ui_->account_capital;
    for (const std::size_t index : {USED_MARGIN, FREE_MARGIN, MARGIN_LEVEL}) {
        const std::string_view key = ACCOUNT_SUMMARY_KEYS[index].first;
        QLabel* label = labels_[index];
        const std::optional<std::string> presented = presentation.label_for(key);
        label->setVisible(presented.has_value());
        if (presented) {
            label->setAccessibleName(QString::fromStdString("Account exposure " + *presented));
            label->setText(QString::fromStdString(*presented + ": " + values_[index]));
        }
        if (const std::string tooltip = presentation.tooltip_for(key); !tooltip.empty()) {
            label->setToolTip(QString::fromStdString(tooltip));
        }
    }
}

}  // namespace tav::journal
