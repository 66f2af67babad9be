// providers/imports/ImportNameInference.cpp
#include "providers/imports/ImportNameInference.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/IsoTime.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers::imports {

namespace {

constexpr std::array<std::string_view, 11> PAIR_CURRENCIES{"AUD", "CAD", "CHF", "CNH", "EUR", "GBP",
                                                           "HKD", "JPY", "NZD", "USD", "ZAR"};

//! Tokens of a name that are layout words, not symbols.
constexpr std::array<std::string_view, 18> NON_SYMBOL_TOKENS{
    "T",    "1H",   "1M",   "5M",    "D1",    "15M",   "30M",  "60M",   "BSE",
    "DAT",  "NSE",  "1MIN", "5MIN",  "TICK",  "15MIN", "ASCII", "DAILY", "TICKS"};

struct TimeframePattern {
    std::array<std::string_view, 4> tokens;
    std::string_view code;
};

constexpr std::array<TimeframePattern, 13> TIMEFRAME_PATTERNS{{
    {{"t", "tick", "ticks"}, "Tick"},
    {{"90m", "90min"}, "M90"},
    {{"60m", "60min", "1h", "h1"}, "H1"},
    {{"30m", "30min", "m30"}, "M30"},
    {{"15m", "15min", "m15"}, "M15"},
    {{"10m", "10min"}, "M10"},
    {{"5m", "5min", "m5"}, "M5"},
    {{"3m", "3min"}, "M3"},
    {{"2m", "2min"}, "M2"},
    {{"1m", "1min", "m1"}, "M1"},
    {{"1d", "d1", "daily"}, "D1"},
    {{"1wk", "w1", "weekly"}, "W1"},
    {{"1mo", "mn1", "monthly"}, "MN1"},
}};

bool is_upper_alnum_or_amp(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&'; }
bool import_name_inference_is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_dash_or_underscore(char c) noexcept { return c == '_' || c == '-'; }
//! A comma splits too: TradingView names its exports "FX_EURUSD, 1".
bool is_token_separator(char c) noexcept { return is_dash_or_underscore(c) || c == ' ' || c == '\t' || c == ','; }

template <typename Separator>
std::vector<std::string_view> split_tokens(std::string_view text, Separator is_separator) {
    std::vector<std::string_view> tokens;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_separator(text[i])) {
            if (i > begin) {
                tokens.push_back(text.substr(begin, i - begin));
            }
            begin = i + 1;
        }
    }
    return tokens;
}

bool is_currency(std::string_view code) {
    return std::find(PAIR_CURRENCIES.begin(), PAIR_CURRENCIES.end(), code) != PAIR_CURRENCIES.end();
}

//! Digits followed by MIN, M, H, D, WK or MO: "15MIN", "4H", "1WK".
bool is_period_token(std::string_view token) {
    std::size_t digits = 0;
    while (digits < token.size() && import_name_inference_is_digit(token[digits])) {
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    const std::string_view unit = token.substr(digits);
    return unit == "MIN" || unit == "M" || unit == "H" || unit == "D" || unit == "WK" || unit == "MO";
}

struct UsIndexName {
    std::string_view name;
    core::ExchangeId exchange;
};

constexpr std::array<UsIndexName, 19> US_INDEX_NAMES{{
    // S&P 500, Dow Jones, Russell and NYSE Composite.
    {"SP500", core::ExchangeId::NYSE},
    {"SPX", core::ExchangeId::NYSE},
    {"GSPC", core::ExchangeId::NYSE},
    {"SPX500", core::ExchangeId::NYSE},
    {"US500", core::ExchangeId::NYSE},
    {"DJI", core::ExchangeId::NYSE},
    {"DJIA", core::ExchangeId::NYSE},
    {"DJ30", core::ExchangeId::NYSE},
    {"US30", core::ExchangeId::NYSE},
    {"RUT", core::ExchangeId::NYSE},
    {"RUSSELL2000", core::ExchangeId::NYSE},
    {"NYA", core::ExchangeId::NYSE},
    // Nasdaq 100 and Nasdaq Composite.
    {"NDX", core::ExchangeId::NASDAQ},
    {"IXIC", core::ExchangeId::NASDAQ},
    {"NASDAQ100", core::ExchangeId::NASDAQ},
    {"NAS100", core::ExchangeId::NASDAQ},
    {"US100", core::ExchangeId::NASDAQ},
    {"USTEC", core::ExchangeId::NASDAQ},
    {"NASDAQCOMPOSITE", core::ExchangeId::NASDAQ},
}};

}  // namespace

std::optional<core::ExchangeId> us_index_exchange(std::string_view symbol) {
    std::string letters;
    for (const char c : symbol) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            letters += core::ascii_upper(c);
        }
    }
    for (const UsIndexName& index : US_INDEX_NAMES) {
        if (index.name == letters) {
            return index.exchange;
        }
    }
    return std::nullopt;
}

core::ExchangeId exchange_from_text(std::string_view text) {
    const std::string code = ascii_upper(core::trim_ascii(text));
    if (code == "NS" || code == "NSE") {
        return core::ExchangeId::NSE;
    }
    if (code == "BO" || code == "BSE") {
        return core::ExchangeId::BSE;
    }
    return core::ExchangeId::UNKNOWN;
}

core::MarketId market_for_exchange(core::ExchangeId exchange) noexcept {
    switch (exchange) {
        case core::ExchangeId::NSE: return core::MarketId::NSE;
        case core::ExchangeId::BSE: return core::MarketId::BSE;
        default: return core::MarketId::UNKNOWN;
    }
}

SymbolExchangeInference infer_symbol_exchange(std::string_view raw) {
    const std::string text = ascii_upper(core::trim_ascii(raw));

    // A symbol with an exchange suffix, alone or bounded by "_"/"-": "RELIANCE.NS", "data_TCS.BO_1d".
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (start > 0 && !is_dash_or_underscore(text[start - 1])) {
            continue;
        }
        std::size_t dot = start;
        while (dot < text.size() && is_upper_alnum_or_amp(text[dot])) {
            ++dot;
        }
        if (dot == start || text.compare(dot, 1, ".") != 0) {
            continue;
        }
        const std::string_view suffix = std::string_view(text).substr(dot + 1, 2);
        const std::size_t end = dot + 3;
        if ((suffix != "NS" && suffix != "BO") || (end < text.size() && !is_dash_or_underscore(text[end]))) {
            continue;
        }
        const core::ExchangeId exchange = suffix == "NS" ? core::ExchangeId::NSE : core::ExchangeId::BSE;
        return {text.substr(start, end - start), text.substr(start, dot - start), exchange,
                market_for_exchange(exchange)};
    }

    const auto tokens = split_tokens(std::string_view(text), is_token_separator);
    // A currency or metal pair the library knows, wherever it stands in the
    // name ("FX_EURUSD, 1", "EURUSD_Ticks_04.02.2019"), and also with the
    // digits of a period or a broker's dotted suffix after it ("EURUSD5",
    // "EURUSD.PRO").
    for (const std::string_view token : tokens) {
        if (token.size() < 6) {
            continue;
        }
        const std::string_view rest = token.substr(6);
        if (!rest.empty() && rest.front() != '.' && rest.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        const std::string_view pair = token.substr(0, 6);
        if ((is_currency(pair.substr(0, 3)) && is_currency(pair.substr(3))) ||
            storage::canonical_market_id_for_dataset(pair) == "forex") {
            return {std::string(token), std::string(pair), core::ExchangeId::FOREX_VIRTUAL, core::MarketId::FOREX};
        }
    }
    for (const std::string_view token : tokens) {
        if (const auto exchange = us_index_exchange(token)) {
            // "^GSPC" is stored as GSPC: a symbol names files, and "^" is no part of a name.
            std::string normalized;
            for (const char c : token) {
                if (c != '^') {
                    normalized += c;
                }
            }
            return {std::string(token), std::move(normalized), *exchange, core::MarketId::US_STOCKS};
        }
    }
    SymbolExchangeInference result;
    for (const std::string_view token : tokens) {
        const core::ExchangeId exchange = exchange_from_text(token);
        if (exchange != core::ExchangeId::UNKNOWN) {
            result.exchange_id = exchange;
            break;
        }
    }
    for (const std::string_view token : tokens) {
        const bool layout_word =
            std::find(NON_SYMBOL_TOKENS.begin(), NON_SYMBOL_TOKENS.end(), token) != NON_SYMBOL_TOKENS.end();
        if (!layout_word && !is_period_token(token)) {
            result.source_symbol = std::string(token);
            result.normalized_symbol = result.source_symbol;
            break;
        }
    }
    result.market_id = market_for_exchange(result.exchange_id);
    return result;
}

std::string infer_timeframe(std::string_view text) {
    const std::string name = ascii_lower(text);
    const auto tokens = split_tokens(std::string_view(name), is_dash_or_underscore);
    for (const auto& pattern : TIMEFRAME_PATTERNS) {
        for (const std::string_view candidate : pattern.tokens) {
            if (!candidate.empty() && std::find(tokens.begin(), tokens.end(), candidate) != tokens.end()) {
                return std::string(pattern.code);
            }
        }
    }
    return {};
}

std::optional<PeriodSuffix> split_period_suffix(std::string_view symbol, std::string_view timeframe) {
    static constexpr std::pair<std::string_view, std::string_view> PERIODS[] = {
        {"1", "M1"},   {"5", "M5"},    {"15", "M15"},    {"30", "M30"},   {"60", "H1"},
        {"240", "H4"}, {"1440", "D1"}, {"10080", "W1"}, {"43200", "MN1"},
    };
    std::size_t digits = symbol.size();
    while (digits > 0 && symbol[digits - 1] >= '0' && symbol[digits - 1] <= '9') {
        --digits;
    }
    if (digits == 0 || digits == symbol.size()) {
        return std::nullopt;
    }
    // Index names end in digits too (US30, GER30): only a currency or metal
    // pair, as the History Center holds, gives its digits up.
    if (storage::canonical_market_id_for_dataset(symbol.substr(0, digits)) != "forex") {
        return std::nullopt;
    }
    const std::string_view period = symbol.substr(digits);
    for (const auto& [minutes, code] : PERIODS) {
        if (minutes == period && code == timeframe) {
            return PeriodSuffix{std::string(symbol.substr(0, digits)), std::string(code)};
        }
    }
    return std::nullopt;
}

}  // namespace tav::providers::imports
