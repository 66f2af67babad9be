// instruments/ForexCurrencyGraph.cpp
#include "instruments/ForexCurrencyGraph.hpp"

#include <algorithm>
#include <set>

#include "instruments/ConversionContextError.hpp"

namespace tav::instruments {
namespace {

using Steps = std::vector<ConversionGraphStep>;

bool step_key_less(const ConversionGraphStep& a, const ConversionGraphStep& b) {
    if (a.target_currency() != b.target_currency()) {
        return a.target_currency() < b.target_currency();
    }
    if (a.pair() != b.pair()) {
        return a.pair() < b.pair();
    }
    return a.orientation() < b.orientation();
}

bool path_key_less(const Steps& a, const Steps& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), step_key_less);
}

struct FrontierEntry {
    std::string currency;
    Steps steps;
    std::set<std::string> visited;
};

}  // namespace

ForexCurrencyGraph::ForexCurrencyGraph(const std::vector<std::string>& symbols, int max_hops) : max_hops_(max_hops) {
    if (max_hops < 1) {
        throw ConversionContextError("Currency graph max_hops must be at least 1.");
    }
    std::set<std::string> unique;
    for (const auto& symbol : symbols) {
        unique.insert(require_supported_pair(symbol));
    }
    symbols_.assign(unique.begin(), unique.end());
    for (const auto& pair : symbols_) {
        const std::string base = pair.substr(0, 3);
        const std::string quote = pair.substr(3, 3);
        edges_[base].emplace_back(base, quote, pair, "direct");
        edges_[quote].emplace_back(quote, base, pair, "inverse");
    }
    for (auto& [currency, list] : edges_) {
        std::sort(list.begin(), list.end(), step_key_less);
    }
}

ConversionPath ForexCurrencyGraph::route(std::string_view source_currency, std::string_view target_currency) const {
    const std::string source = require_context_currency_code(source_currency);
    const std::string target = require_context_currency_code(target_currency);
    if (source == target) {
        return ConversionPath(source, target);
    }
    const auto outgoing = edges_.find(source);
    if (outgoing == edges_.end()) {
        throw ConversionRouteUnavailable(source, target);
    }
    const ConversionGraphStep* best_direct = nullptr;
    for (const auto& edge : outgoing->second) {
        if (edge.target_currency() != target) {
            continue;
        }
        const auto rank = [](const ConversionGraphStep& e) { return e.orientation() == "direct" ? 0 : 1; };
        if (best_direct == nullptr || rank(edge) < rank(*best_direct) ||
            (rank(edge) == rank(*best_direct) && edge.pair() < best_direct->pair())) {
            best_direct = &edge;
        }
    }
    if (best_direct != nullptr) {
        return ConversionPath(source, target, {*best_direct});
    }

    std::vector<FrontierEntry> frontier{{source, {}, {source}}};
    for (int depth = 1; depth <= max_hops_ && !frontier.empty(); ++depth) {
        std::vector<Steps> candidates;
        std::vector<FrontierEntry> next;
        for (const auto& entry : frontier) {
            const auto found = edges_.find(entry.currency);
            if (found == edges_.end()) {
                continue;
            }
            for (const auto& edge : found->second) {
                if (entry.visited.contains(edge.target_currency())) {
                    continue;
                }
                Steps extended = entry.steps;
                extended.push_back(edge);
                if (edge.target_currency() == target) {
                    candidates.push_back(std::move(extended));
                } else {
                    auto visited = entry.visited;
                    visited.insert(edge.target_currency());
                    next.push_back({edge.target_currency(), std::move(extended), std::move(visited)});
                }
            }
        }
        if (!candidates.empty()) {
            return ConversionPath(source, target,
                                  *std::min_element(candidates.begin(), candidates.end(), path_key_less));
        }
        std::sort(next.begin(), next.end(), [](const FrontierEntry& a, const FrontierEntry& b) {
            if (a.currency != b.currency) {
                return a.currency < b.currency;
            }
            return path_key_less(a.steps, b.steps);
        });
        frontier = std::move(next);
    }
    throw ConversionRouteUnavailable(source, target);
}

std::vector<std::string> ForexCurrencyGraph::currencies() const {
    std::vector<std::string> codes;
    for (const auto& [currency, list] : edges_) {
        if (!list.empty()) {
            codes.push_back(currency);
        }
    }
    return codes;
}

std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> ForexCurrencyGraph::matrix(
    const std::vector<std::string>& account_currencies) const {
    std::vector<std::string> accounts;
    for (const auto& value : account_currencies) {
        std::string code = require_context_currency_code(value);
        if (std::find(accounts.begin(), accounts.end(), code) == accounts.end()) {
            accounts.push_back(std::move(code));
        }
    }
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> rows;
    for (const auto& currency : currencies()) {
        std::vector<std::pair<std::string, std::string>> row;
        for (const auto& account : accounts) {
            std::string classification;
            try {
                classification = route(currency, account).classification();
            } catch (const ConversionRouteUnavailable&) {
                classification = "unsupported";
            }
            row.emplace_back(account, std::move(classification));
        }
        rows.emplace_back(currency, std::move(row));
    }
    return rows;
}

}  // namespace tav::instruments
