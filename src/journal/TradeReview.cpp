// journal/TradeReview.cpp
#include "journal/TradeReview.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/IsoTime.hpp"
#include "journal/JournalErrors.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/TradeLevelMetrics.hpp"

namespace tav::journal {

namespace {

std::string fixed(double value, int digits) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    return buffer;
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string trade_review_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string or_dash(const std::string& text) { return text.empty() ? std::string(REVIEW_EMPTY_VALUE) : text; }

std::optional<std::string> text_member(const core::Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string review_price_text(const std::optional<double>& value) {
    return value ? fixed(*value, 5) : std::string(REVIEW_EMPTY_VALUE);
}

std::string review_money_text(const std::optional<double>& value) {
    if (!value) return std::string(REVIEW_EMPTY_VALUE);
    std::string digits = fixed(*value, 2);
    std::string sign;
    if (!digits.empty() && digits.front() == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : digits.substr(point);
    std::string grouped;
    const std::size_t n = whole.size();
    for (std::size_t i = 0; i < n; ++i) {
        grouped += whole[i];
        const std::size_t left = n - i - 1;
        if (left > 0 && left % 3 == 0 && std::isdigit(static_cast<unsigned char>(whole[i]))) grouped += ',';
    }
    return sign + grouped + fraction;
}

std::string review_r_text(const std::optional<double>& value) {
    const std::string text = value ? trading::r_multiple_text(*value) : std::string();
    return text.empty() ? std::string(REVIEW_EMPTY_VALUE) : text;
}

bool review_result_is_partial(const OVJJournalEntry& entry) {
    return entry.partial_realized && (entry.journal_status != JOURNAL_STATUS_COMPLETED || !entry.result_money);
}

std::string review_result_text(const OVJJournalEntry& entry) {
    if (review_result_is_partial(entry)) return "Partial " + review_money_text(entry.partial_realized);
    return review_money_text(entry.result_money);
}

std::string review_order_text(const OVJJournalEntry& entry) {
    return entry.order_number.empty() ? std::string(REVIEW_UNASSIGNED) : entry.order_number;
}

ReviewDisplayTime review_display_time(const OVJJournalEntry& entry, std::string_view replay_timezone) {
    const ReviewDisplayTime stored{or_dash(entry.entry_date), or_dash(entry.entry_time)};
    std::string text = trimmed(entry.created_at);
    if (text.empty() && !entry.entry_date.empty()) {
        text = entry.entry_date + "T" + (entry.entry_time.empty() ? std::string("00:00:00") : entry.entry_time);
    }
    if (text.empty() || !core::parse_iso_datetime(text)) return stored;
    const std::optional<storage::ReplayDateTime> shown =
        storage::replay_display_datetime(storage::TimeValue(text), storage::ReplayZoneArg(replay_timezone));
    if (!shown) return stored;
    const core::LocalTime wall{shown->get_local_time().time_since_epoch()};
    const std::string local = core::format_iso_naive(wall, core::IsoPrecision::SECONDS);
    const std::size_t t = local.find('T');
    if (t == std::string::npos) return stored;
    return {local.substr(0, t), local.substr(t + 1, 8)};
}

std::string review_search_text(const OVJJournalEntry& entry) {
    return entry.symbol + " " + entry.strategy + " " + entry.mistake + " " + entry.remarks;
}

bool passes_review_filters(const OVJJournalEntry& entry, const ReviewFilters& filters) {
    const std::string direction = trade_review_upper(entry.direction);
    if (filters.direction == "Buy" && direction != "BUY") return false;
    if (filters.direction == "Sell" && direction != "SELL") return false;
    const double money = entry.result_money.value_or(0.0);
    if (filters.result == "Winning Trades" && !(money > 0)) return false;
    if (filters.result == "Losing Trades" && !(money < 0)) return false;
    if (filters.result == "Partial Realized" && !entry.partial_realized) return false;
    if (filters.strategy != REVIEW_ALL_STRATEGIES && entry.strategy != filters.strategy) return false;
    return true;
}

std::vector<std::string> review_strategy_options(const std::vector<OVJJournalEntry>& entries) {
    std::set<std::string> distinct;
    for (const OVJJournalEntry& entry : entries) {
        if (!entry.strategy.empty()) distinct.insert(entry.strategy);
    }
    std::vector<std::string> options{std::string(REVIEW_ALL_STRATEGIES)};
    options.insert(options.end(), distinct.begin(), distinct.end());
    return options;
}

core::Json TradeReviewState::to_json() const {
    core::Json state = core::Json::object();
    state["visible"] = visible;
    state["search"] = search;
    state["direction"] = direction;
    state["result"] = result;
    state["strategy"] = strategy;
    state["selected_entry"] = selected_entry ? core::Json(*selected_entry) : core::Json(nullptr);
    if (geometry) {
        state["geometry"] = core::Json::array({(*geometry)[0], (*geometry)[1], (*geometry)[2], (*geometry)[3]});
    } else {
        state["geometry"] = nullptr;
    }
    return state;
}

std::optional<RestoredReviewState> parse_review_state(const core::Json& value) {
    if (!value.is_object()) return std::nullopt;
    RestoredReviewState state;
    state.search = text_member(value, "search").value_or(std::string());
    state.direction = text_member(value, "direction");
    state.result = text_member(value, "result");
    state.strategy = text_member(value, "strategy");
    if (const auto it = value.find("selected_entry"); it != value.end() && it->is_number()) {
        const double number = it->get<double>();
        if (std::isfinite(number)) state.selected_entry = it->is_number_integer() ? it->get<std::int64_t>()
                                                                                  : static_cast<std::int64_t>(number);
    }
    if (const auto it = value.find("visible"); it != value.end() && it->is_boolean()) state.visible = it->get<bool>();
    if (const auto it = value.find("geometry"); it != value.end() && it->is_array() && it->size() == 4) {
        std::array<int, 4> geometry{};
        for (std::size_t i = 0; i < 4; ++i) {
            const core::Json& part = (*it)[i];
            if (!part.is_number()) throw JournalValueError("Trade review geometry must be four numbers.");
            const double number = part.get<double>();
            if (!std::isfinite(number) || std::fabs(number) > 1e9) {
                throw JournalValueError("Trade review geometry must be four numbers.");
            }
            geometry[i] = static_cast<int>(number);
        }
        state.geometry = geometry;
    }
    return state;
}

}  // namespace tav::journal
