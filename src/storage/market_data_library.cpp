// storage/market_data_library.cpp
#include "storage/market_data_library.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/AtomicFile.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::storage {
namespace {

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

//! Reads "DDDD-DD-DD" at the front of `rest`.
bool take_date(std::string_view& rest, std::string& out) {
    if (rest.size() < 10) {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? rest[i] != '-' : !is_digit(rest[i])) {
            return false;
        }
    }
    out.assign(rest.substr(0, 10));
    rest.remove_prefix(10);
    return true;
}

bool is_time_range(std::string_view text) {
    if (text.size() != 13 || text[6] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < 13; ++i) {
        if (i != 6 && !is_digit(text[i])) {
            return false;
        }
    }
    return true;
}

bool all_upper_or_digit(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_upper_or_digit);
}

//! SYMBOL "_" START "_" END, leaving "_..." after it in `rest`.
bool take_symbol_and_dates(std::string_view& rest, DatasetFileName& out) {
    const auto underscore = rest.find('_');
    if (underscore == std::string_view::npos || !all_upper_or_digit(rest.substr(0, underscore))) {
        return false;
    }
    out.symbol.assign(rest.substr(0, underscore));
    rest.remove_prefix(underscore + 1);
    if (!take_date(rest, out.start_date) || rest.empty() || rest.front() != '_') {
        return false;
    }
    rest.remove_prefix(1);
    return take_date(rest, out.end_date);
}

//! Takes an optional "_HHMMSS-HHMMSS" when more follows it.
void take_time_range(std::string_view& rest, DatasetFileName& out) {
    if (rest.size() > 14 && rest[0] == '_' && is_time_range(rest.substr(1, 13)) && rest[14] == '_') {
        out.time_range.assign(rest.substr(1, 13));
        rest.remove_prefix(14);
    }
}

std::string upper_alnum(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (is_upper_or_digit(u)) {
            out.push_back(u);
        }
    }
    return out;
}

std::string trimmed_lower(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    std::string out(text.substr(begin, end - begin));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& codes, std::string_view code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

//! Unit and value after dividing by 1024 while the value allows, stopping at TB.
std::pair<double, std::string_view> scaled_bytes(double count) {
    static constexpr std::array<std::string_view, 5> UNITS{"B", "KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    while (count >= 1024.0 && unit + 1 < UNITS.size()) {
        count /= 1024.0;
        ++unit;
    }
    return {count, UNITS[unit]};
}

double whole_non_negative(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value < 0) {
        return 0.0;
    }
    return std::trunc(*value);
}

}  // namespace

std::optional<DatasetFileName> parse_candle_file_name(std::string_view name) {
    constexpr std::string_view EXTENSION = ".csv";
    if (name.size() <= EXTENSION.size() || !name.ends_with(EXTENSION)) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(0, name.size() - EXTENSION.size());
    DatasetFileName out;
    out.extension = EXTENSION;
    if (!take_symbol_and_dates(rest, out)) {
        return std::nullopt;
    }
    take_time_range(rest, out);
    if (rest.empty() || rest.front() != '_') {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    const auto variant_mark = rest.find("__");
    const std::string_view timeframe = rest.substr(0, variant_mark);
    if (!all_upper_or_digit(timeframe)) {
        return std::nullopt;
    }
    out.timeframe.assign(timeframe);
    if (variant_mark != std::string_view::npos) {
        const std::string_view variant = rest.substr(variant_mark + 2);
        const bool valid = !variant.empty() && std::all_of(variant.begin(), variant.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
        });
        if (!valid) {
            return std::nullopt;
        }
        out.variant.assign(variant);
    }
    return out;
}

std::optional<DatasetFileName> parse_tick_file_name(std::string_view name) {
    DatasetFileName out;
    std::string_view rest = name;
    for (const std::string_view ending : {std::string_view("_ticks.vaza"), std::string_view("_ticks.csv")}) {
        if (rest.ends_with(ending)) {
            out.extension = ending.substr(ending.find('.'));
            rest.remove_suffix(ending.size());
            break;
        }
    }
    if (out.extension.empty() || !take_symbol_and_dates(rest, out)) {
        return std::nullopt;
    }
    if (rest.size() >= 14 && rest[0] == '_' && is_time_range(rest.substr(1, 13))) {
        out.time_range.assign(rest.substr(1, 13));
        rest.remove_prefix(14);
    }
    if (rest.starts_with("__")) {
        const std::string_view variant = rest.substr(2);
        const bool valid = !variant.empty() && std::all_of(variant.begin(), variant.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
        });
        if (!valid) {
            return std::nullopt;
        }
        out.variant.assign(variant);
        rest = {};
    }
    if (!rest.empty()) {
        return std::nullopt;
    }
    return out;
}

std::string tick_container_provider(const std::filesystem::path& path) {
    try {
        OVTBinaryReader reader(path);
        reader.open();
        const core::Json* provider = core::find_key(reader.metadata(), "provider");
        return provider != nullptr && provider->is_string() ? std::string(core::trim_ascii(provider->get<std::string>()))
                                                            : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

std::filesystem::path provider_tick_path(const std::filesystem::path& path, std::string_view provider) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return path;
    }
    const auto lower = [](std::string_view text) {
        std::string out(core::trim_ascii(text));
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    const std::string held_by = lower(tick_container_provider(path));
    const std::string wanted = lower(provider);
    if (held_by.empty() || wanted.empty() || held_by == wanted) {
        return path;
    }
    std::string variant;
    for (const char c : wanted) {
        variant.push_back((c >= 'a' && c <= 'z') || is_digit(c) ? c : '_');
    }
    constexpr std::string_view ENDING = "_ticks.vaza";
    const std::string name = path.filename().string();
    if (!name.ends_with(ENDING)) {
        return path.parent_path() / (path.stem().string() + "__" + variant + path.extension().string());
    }
    return path.parent_path() / (name.substr(0, name.size() - ENDING.size()) + "__" + variant + std::string(ENDING));
}

std::string tick_file_range_stem(const std::filesystem::path& tick_file) {
    std::string stem = tick_file.stem().string();
    if (!stem.ends_with("_ticks")) {
        return {};
    }
    stem.resize(stem.size() - std::string_view("_ticks").size());
    if (const std::size_t variant = stem.find("__"); variant != std::string::npos) {
        stem.resize(variant);
    }
    return stem;
}

std::string canonical_market_id_for_dataset(std::string_view symbol, std::string_view /*provider*/,
                                            std::string_view stored_market_id) {
    const std::string n = upper_alnum(symbol);
    if (n.find("FUT") != std::string::npos || n.ends_with("F1") || n.ends_with("F2")) {
        return "futures";
    }
    if (contains(INDIAN_INDEX_SYMBOLS, n) || n.starts_with("NIFTY") || n.starts_with("BANKNIFTY") ||
        n.starts_with("SENSEX")) {
        return "indian_indices";
    }
    if (n.size() == 6) {
        const std::string_view base = std::string_view(n).substr(0, 3);
        const std::string_view quote = std::string_view(n).substr(3);
        if (contains(FOREX_CURRENCY_CODES, quote) &&
            (contains(FOREX_CURRENCY_CODES, base) || contains(FOREX_METAL_CODES, base))) {
            return "forex";
        }
    }
    std::string stored = trimmed_lower(stored_market_id);
    if (stored.empty() || stored == "none" || stored == "unknown") {
        return "unknown";
    }
    return stored;
}

std::string canonical_market_display_name(std::string_view symbol, std::string_view provider,
                                          std::string_view stored_market_id) {
    const std::string id = canonical_market_id_for_dataset(symbol, provider, stored_market_id);
    if (id == "forex") {
        return "Forex";
    }
    if (id == "indian_indices") {
        return "Indian Indices";
    }
    if (id == "futures") {
        return "Futures";
    }
    if (id == "us_stocks") {
        return "US Stocks";  // stocks, funds and indices of the US exchanges
    }
    return "Indian Stocks";  // "nse", "bse" and every other id alike
}

std::string replay_dataset_market_name(const MarketDatasetInfo& dataset) {
    return canonical_market_display_name(dataset.symbol, dataset.provider, dataset.market_id);
}

std::vector<MarketDatasetInfo> replay_datasets_for_market(const std::vector<MarketDatasetInfo>& datasets,
                                                          std::string_view selected_market) {
    if (selected_market.empty()) {
        return datasets;
    }
    std::vector<MarketDatasetInfo> out;
    for (const auto& dataset : datasets) {
        if (replay_dataset_market_name(dataset) == selected_market) {
            out.push_back(dataset);
        }
    }
    return out;
}

std::string format_bytes(std::optional<double> byte_count) {
    const auto [value, unit] = scaled_bytes(whole_non_negative(byte_count));
    if (unit == "B") {
        return core::format_fixed(value, 0) + " B";
    }
    return core::format_fixed(value, 1) + " " + std::string(unit);
}

std::string format_storage_used(std::int64_t byte_count) {
    const auto [value, unit] = scaled_bytes(whole_non_negative(static_cast<double>(byte_count)));
    return core::format_fixed(value, 2) + " " + std::string(unit);
}

std::string format_duration(std::optional<double> seconds) {
    const auto total = static_cast<long long>(whole_non_negative(seconds));
    if (total >= 3600) {
        return std::to_string(total / 3600) + "h " + std::to_string((total % 3600) / 60) + "m";
    }
    return std::to_string(total / 60) + "m " + std::to_string(total % 60) + "s";
}

std::filesystem::path working_file_path(const std::filesystem::path& destination, std::string_view suffix) {
    return core::temp_names::hidden_per_thread(std::string(suffix))(destination);
}

void write_json_atomically(const std::filesystem::path& target, const core::Json& value) {
    std::error_code ec;
    if (!target.parent_path().empty()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            throw core::OsError("Could not create folder '" + target.parent_path().string() + "': " + ec.message());
        }
    }
    core::JsonStyle style = core::JsonStyle::indented(2, true);
    style.final_newline = true;
    const std::string text = core::dump_json(value, style);
    core::publish_text_atomically(target, text,
                                  core::AtomicFileOptions{}
                                      .with_sync(true)
                                      .with_temp_name(core::temp_names::hidden_per_thread(".tmp")));
}

}  // namespace tav::storage
