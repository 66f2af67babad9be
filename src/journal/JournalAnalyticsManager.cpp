#include "journal/JournalAnalyticsManager.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "core/IsoTime.hpp"

namespace tav::journal {

namespace {

bool is_win(const trading::TradeRecord& record) noexcept { return record.profit_loss > 0.0; }
bool is_loss(const trading::TradeRecord& record) noexcept { return record.profit_loss < 0.0; }

// Groups of joined trades keyed by a tag, in the order their tag is first met.
struct TagGroups {
    std::vector<std::string> tags;
    std::vector<std::vector<const trading::TradeRecord*>> members;
};

template <class TagOf>
TagGroups group_by(const std::vector<JoinedTrade>& joined, TagOf tag_of) {
    TagGroups groups;
    std::unordered_map<std::string, std::size_t> index;
    for (const JoinedTrade& trade : joined) {
        std::string tag = tag_of(trade);
        auto [it, inserted] = index.try_emplace(tag, groups.tags.size());
        if (inserted) {
            groups.tags.push_back(std::move(tag));
            groups.members.emplace_back();
        }
        groups.members[it->second].push_back(trade.record);
    }
    return groups;
}

double percent(std::size_t part, std::size_t whole) noexcept {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

}  // namespace

int discipline_charge(std::string_view mistake_tag) noexcept {
    for (const auto& [tag, charge] : DISCIPLINE_MISTAKES) {
        if (tag == mistake_tag) {
            return charge;
        }
    }
    return 0;
}

std::string JoinedTrade::setup_tag() const {
    if (journal == nullptr) {
        return std::string(UNSPECIFIED_SETUP);
    }
    const std::string_view tag = core::trim_ascii(journal->setup_tag);
    return tag.empty() ? std::string(UNSPECIFIED_SETUP) : std::string(tag);
}

std::string JoinedTrade::mistake_tag() const {
    if (journal == nullptr) {
        return std::string(NO_MISTAKE);
    }
    const std::string_view tag = core::trim_ascii(journal->mistake_tag);
    return tag.empty() ? std::string(NO_MISTAKE) : std::string(tag);
}

std::vector<JoinedTrade> JournalAnalyticsManager::join_trades(const std::vector<trading::TradeRecord>& records,
                                                              const std::vector<JournalEntry>& entries) const {
    std::unordered_map<std::string_view, const JournalEntry*> by_id;
    by_id.reserve(entries.size());
    for (const JournalEntry& entry : entries) {
        by_id[entry.trade_id] = &entry;  // the later entry of an id wins
    }
    std::vector<JoinedTrade> joined;
    joined.reserve(records.size());
    for (const trading::TradeRecord& record : records) {
        const auto it = by_id.find(record.trade_id);
        joined.push_back(JoinedTrade{&record, it == by_id.end() ? nullptr : it->second});
    }
    return joined;
}

std::vector<SetupAnalyticsRow> JournalAnalyticsManager::setup_analytics(const std::vector<JoinedTrade>& joined) const {
    const TagGroups groups = group_by(joined, [](const JoinedTrade& t) { return t.setup_tag(); });
    std::vector<SetupAnalyticsRow> rows;
    rows.reserve(groups.tags.size());
    for (std::size_t g = 0; g < groups.tags.size(); ++g) {
        SetupAnalyticsRow row;
        row.setup = groups.tags[g];
        double rr_sum = 0.0;
        bool any_win = false;
        bool any_loss = false;
        for (const trading::TradeRecord* record : groups.members[g]) {
            ++row.trades;
            row.net_profit += record->profit_loss;
            rr_sum += record->rr_achieved;
            if (is_win(*record)) {
                ++row.wins;
                row.largest_win = any_win ? std::max(row.largest_win, record->profit_loss) : record->profit_loss;
                any_win = true;
            } else if (is_loss(*record)) {
                ++row.losses;
                row.largest_loss = any_loss ? std::min(row.largest_loss, record->profit_loss) : record->profit_loss;
                any_loss = true;
            }
        }
        row.win_rate = percent(row.wins, row.trades);
        row.average_rr = row.trades == 0 ? 0.0 : rr_sum / static_cast<double>(row.trades);
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SetupAnalyticsRow& a, const SetupAnalyticsRow& b) {
        if (a.net_profit != b.net_profit) {
            return a.net_profit > b.net_profit;
        }
        return a.win_rate > b.win_rate;
    });
    return rows;
}

std::vector<MistakeAnalyticsRow> JournalAnalyticsManager::mistake_analytics(
    const std::vector<JoinedTrade>& joined) const {
    const TagGroups groups = group_by(joined, [](const JoinedTrade& t) { return t.mistake_tag(); });
    std::vector<MistakeAnalyticsRow> rows;
    rows.reserve(groups.tags.size());
    for (std::size_t g = 0; g < groups.tags.size(); ++g) {
        MistakeAnalyticsRow row;
        row.mistake = groups.tags[g];
        std::size_t wins = 0;
        std::size_t losses = 0;
        double loss_sum = 0.0;
        for (const trading::TradeRecord* record : groups.members[g]) {
            ++row.occurrences;
            row.net_profit_impact += record->profit_loss;
            if (is_win(*record)) {
                ++wins;
            } else if (is_loss(*record)) {
                ++losses;
                loss_sum += record->profit_loss;
            }
        }
        row.average_loss = losses == 0 ? 0.0 : loss_sum / static_cast<double>(losses);
        row.win_rate = percent(wins, row.occurrences);
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MistakeAnalyticsRow& a, const MistakeAnalyticsRow& b) {
        return a.net_profit_impact < b.net_profit_impact;
    });
    return rows;
}

std::string JournalAnalyticsManager::best_setup(const std::vector<SetupAnalyticsRow>& rows) const {
    const SetupAnalyticsRow* best = nullptr;
    for (const SetupAnalyticsRow& row : rows) {
        if (best == nullptr || std::pair(row.net_profit, row.win_rate) > std::pair(best->net_profit, best->win_rate)) {
            best = &row;
        }
    }
    return best == nullptr ? std::string() : best->setup;
}

std::string JournalAnalyticsManager::worst_setup(const std::vector<SetupAnalyticsRow>& rows) const {
    const SetupAnalyticsRow* worst = nullptr;
    for (const SetupAnalyticsRow& row : rows) {
        if (worst == nullptr ||
            std::pair(row.net_profit, row.win_rate) < std::pair(worst->net_profit, worst->win_rate)) {
            worst = &row;
        }
    }
    return worst == nullptr ? std::string() : worst->setup;
}

std::string JournalAnalyticsManager::most_frequent_mistake(const std::vector<JoinedTrade>& joined) const {
    std::vector<std::string> tags;
    std::vector<std::size_t> counts;
    std::unordered_map<std::string, std::size_t> index;
    for (const JoinedTrade& trade : joined) {
        std::string tag = trade.mistake_tag();
        if (tag == NO_MISTAKE) {
            continue;
        }
        auto [it, inserted] = index.try_emplace(tag, tags.size());
        if (inserted) {
            tags.push_back(std::move(tag));
            counts.push_back(0);
        }
        ++counts[it->second];
    }
    if (tags.empty()) {
        return {};
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < tags.size(); ++i) {
        if (counts[i] > counts[best]) {
            best = i;
        }
    }
    return tags[best] + " (" + std::to_string(counts[best]) + ")";
}

std::string JournalAnalyticsManager::most_expensive_mistake(const std::vector<MistakeAnalyticsRow>& rows) const {
    const MistakeAnalyticsRow* worst = nullptr;
    for (const MistakeAnalyticsRow& row : rows) {
        if (row.mistake == NO_MISTAKE || !(row.net_profit_impact < 0.0)) {
            continue;
        }
        if (worst == nullptr || row.net_profit_impact < worst->net_profit_impact) {
            worst = &row;
        }
    }
    if (worst == nullptr) {
        return {};
    }
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", worst->net_profit_impact);
    return worst->mistake + " (" + amount + ")";
}

int JournalAnalyticsManager::process_score(const std::vector<JoinedTrade>& joined) const {
    long long score = 100;
    for (const JoinedTrade& trade : joined) {
        score -= discipline_charge(trade.mistake_tag());
    }
    return static_cast<int>(std::clamp(score, 0LL, 100LL));
}

std::vector<std::size_t> exit_order(const std::vector<trading::TradeRecord>& records) {
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return records[a].exit_time < records[b].exit_time; });
    return order;
}

std::vector<EquityPoint> JournalAnalyticsManager::equity_curve(const std::vector<trading::TradeRecord>& records,
                                                               double starting_balance) const {
    std::vector<EquityPoint> curve;
    curve.reserve(records.size() + 1);
    curve.emplace_back(0, starting_balance);
    double balance = starting_balance;
    std::size_t i = 0;
    for (const std::size_t position : exit_order(records)) {
        balance += records[position].profit_loss;
        curve.emplace_back(++i, balance);
    }
    return curve;
}

}  // namespace tav::journal
