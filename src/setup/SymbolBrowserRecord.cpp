// setup/SymbolBrowserRecord.cpp
#include "setup/SymbolBrowserRecord.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>

#include "setup/replay_setup_markets.hpp"

namespace tav::setup {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) { return lower(a) == b; });
}

std::optional<int> year_of(std::string_view date) {
    const std::string_view prefix = date.substr(0, std::min<std::size_t>(4, date.size()));
    int year = 0;
    const auto [end, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), year);
    if (prefix.empty() || error != std::errc{} || end != prefix.data() + prefix.size()) {
        return std::nullopt;
    }
    return year;
}

std::string join(const std::set<std::string>& values) {
    std::string out;
    for (const std::string& value : values) {
        if (!out.empty()) {
            out += ", ";
        }
        out += value;
    }
    return out;
}

}  // namespace

std::string symbol_source_badge(std::string_view path) {
    if (ends_with_ignoring_case(path, ".vaza")) {
        return "VAZA";
    }
    if (ends_with_ignoring_case(path, ".csv")) {
        return "CSV";
    }
    return {};
}

std::string symbol_favorite_key(std::string_view market, std::string_view symbol) {
    std::string key(market.empty() ? std::string_view("Any") : market);
    key += "::";
    key += symbol;
    return key;
}

int coverage_span_years(std::string_view start_date, std::string_view end_date) {
    if (start_date.empty() || end_date.empty()) {
        return 0;
    }
    const std::optional<int> start = year_of(start_date);
    const std::optional<int> end = year_of(end_date);
    if (!start || !end) {
        return 0;
    }
    return std::max(0, *end - *start);
}

std::string coverage_years_text(std::string_view start_date, std::string_view end_date) {
    std::string text(start_date.substr(0, std::min<std::size_t>(4, start_date.size())));
    text += '-';
    text += end_date.substr(0, std::min<std::size_t>(4, end_date.size()));
    return text;
}

std::string search_query(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool field_contains(std::string_view field, std::string_view lowered_query) {
    if (lowered_query.empty()) {
        return true;
    }
    const auto hit = std::search(field.begin(), field.end(), lowered_query.begin(), lowered_query.end(),
                                 [](char a, char b) { return lower(a) == b; });
    return hit != field.end();
}

std::vector<SymbolBrowserRecord> build_symbol_records(const std::vector<storage::MarketDatasetInfo>& datasets,
                                                      const std::set<std::string>& favorite_keys) {
    struct Group {
        SymbolBrowserRecord record;
        std::set<std::string> providers;
        std::set<std::string> badges;
        std::string start;
        std::string end;
    };
    std::vector<Group> groups;
    std::map<std::string, std::size_t, std::less<>> index_of;
    for (const storage::MarketDatasetInfo& dataset : datasets) {
        auto [found, inserted] = index_of.try_emplace(dataset.symbol, groups.size());
        if (inserted) {
            Group group;
            group.record.symbol = dataset.symbol;
            group.record.market = replay_market_for_dataset(dataset);
            groups.push_back(std::move(group));
        }
        Group& group = groups[found->second];
        if (!dataset.provider.empty()) {
            group.providers.insert(dataset.provider);
        }
        group.record.dataset_count += 1;
        group.record.storage_bytes += std::max<std::int64_t>(0, dataset.storage_bytes);
        if (!dataset.start_date.empty() && (group.start.empty() || dataset.start_date < group.start)) {
            group.start = dataset.start_date;
        }
        if (!dataset.end_date.empty() && (group.end.empty() || dataset.end_date > group.end)) {
            group.end = dataset.end_date;
        }
        if (std::string badge = symbol_source_badge(dataset.path); !badge.empty()) {
            group.badges.insert(std::move(badge));
        }
    }

    std::vector<SymbolBrowserRecord> records;
    records.reserve(groups.size());
    for (Group& group : groups) {
        SymbolBrowserRecord& record = group.record;
        record.providers = join(group.providers);
        record.source = join(group.badges);
        record.source_badge = group.badges.empty() ? std::string() : *group.badges.begin();
        if (!group.start.empty() && !group.end.empty()) {
            record.coverage = group.start + " to " + group.end;
            record.coverage_start = group.start;
            record.coverage_end = group.end;
            record.coverage_years = coverage_years_text(group.start, group.end);
            record.coverage_summary = record.coverage_years;
            record.coverage_span = coverage_span_years(group.start, group.end);
        }
        record.dataset_summary =
            record.dataset_count > 0 ? std::to_string(record.dataset_count) + " Available" : "None Available";
        record.replay_ready =
            record.dataset_count > 0 && !record.coverage_summary.empty() ? "Replay Ready" : std::string();
        record.favorite = favorite_keys.contains(symbol_favorite_key(record.market, record.symbol));
        records.push_back(std::move(record));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const SymbolBrowserRecord& a, const SymbolBrowserRecord& b) { return a.symbol < b.symbol; });
    return records;
}

bool symbol_record_matches(const SymbolBrowserRecord& record, std::string_view lowered_query, bool favorites_only) {
    if (favorites_only && !record.favorite) {
        return false;
    }
    if (lowered_query.empty()) {
        return true;
    }
    for (const std::string* field : {&record.symbol, &record.display_name, &record.exchange, &record.providers,
                                     &record.market, &record.source, &record.coverage_summary}) {
        if (field_contains(*field, lowered_query)) {
            return true;
        }
    }
    return false;
}

std::vector<std::size_t> filter_symbol_records(const std::vector<SymbolBrowserRecord>& records,
                                               std::string_view search_text, bool favorites_only,
                                               std::string_view sort_order) {
    const std::string query = search_query(search_text);
    std::vector<std::size_t> kept;
    kept.reserve(records.size());
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (symbol_record_matches(records[index], query, favorites_only)) {
            kept.push_back(index);
        }
    }
    const auto by = [&records](auto key) {
        return [&records, key](std::size_t a, std::size_t b) {
            const SymbolBrowserRecord& left = records[a];
            const SymbolBrowserRecord& right = records[b];
            const auto left_key = key(left);
            const auto right_key = key(right);
            if (left_key != right_key) {
                return left_key < right_key;
            }
            return left.symbol < right.symbol;
        };
    };
    if (sort_order == SYMBOL_SORT_FAVORITES_FIRST) {
        std::stable_sort(kept.begin(), kept.end(), by([](const SymbolBrowserRecord& r) { return !r.favorite; }));
    } else if (sort_order == SYMBOL_SORT_MOST_DATASETS) {
        std::stable_sort(kept.begin(), kept.end(), by([](const SymbolBrowserRecord& r) { return -r.dataset_count; }));
    } else if (sort_order == SYMBOL_SORT_BEST_COVERAGE) {
        std::stable_sort(kept.begin(), kept.end(), by([](const SymbolBrowserRecord& r) { return -r.coverage_span; }));
    } else {
        std::stable_sort(kept.begin(), kept.end(), by([](const SymbolBrowserRecord&) { return 0; }));
    }
    return kept;
}

}  // namespace tav::setup
