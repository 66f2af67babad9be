// app/launcher_data.cpp
#include "app/launcher_data.hpp"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <array>
#include <set>
#include <system_error>
#include <unordered_set>

#include "core/IsoTime.hpp"
#include "storage/UserDataManager.hpp"
#include "storage/market_data_library.hpp"

namespace tav::app {
namespace {

constexpr std::array<std::string_view, 16> FOREX_CODES{"AUD", "CAD", "CHF", "CNH", "EUR", "GBP", "HKD", "JPY",
                                                       "MXN", "NOK", "NZD", "SEK", "SGD", "TRY", "USD", "ZAR"};
constexpr std::array<std::string_view, 4> INDEX_NAMES{"NIFTY", "SENSEX", "BANKNIFTY", "FINNIFTY"};
constexpr std::array<const char*, 4> FIXED_MARKETS{MARKET_FOREX, MARKET_STOCKS, MARKET_INDICES, MARKET_FUTURES};

bool is_currency(std::string_view code) {
    return std::find(FOREX_CODES.begin(), FOREX_CODES.end(), code) != FOREX_CODES.end();
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string classify_market(std::string_view symbol) {
    const std::string text = upper(symbol);
    if (text.size() == 6 && is_currency(std::string_view(text).substr(0, 3)) &&
        is_currency(std::string_view(text).substr(3, 3))) {
        return MARKET_FOREX;
    }
    for (std::string_view index : INDEX_NAMES) {
        if (text.find(index) != std::string::npos) {
            return MARKET_INDICES;
        }
    }
    if (text.find("FUT") != std::string::npos) {
        return MARKET_FUTURES;
    }
    return text.empty() ? MARKET_OTHER : MARKET_STOCKS;
}

std::string dataset_market_class(const storage::MarketDatasetInfo& dataset) {
    const std::string market =
        storage::canonical_market_id_for_dataset(dataset.symbol, dataset.provider, dataset.market_id);
    if (market == "unknown") {
        return classify_market(dataset.symbol);
    }
    if (market == "forex") return MARKET_FOREX;
    if (market == "nse" || market == "bse") return MARKET_STOCKS;
    if (market == "indian_indices") return MARKET_INDICES;
    if (market == "futures") return MARKET_FUTURES;
    if (market == "us_stocks") return MARKET_US_STOCKS;
    return MARKET_OTHER;
}

std::vector<storage::MarketDatasetInfo> datasets_holding_data(const std::vector<storage::MarketDatasetInfo>& datasets) {
    std::vector<storage::MarketDatasetInfo> held;
    for (const auto& dataset : datasets) {
        if (!dataset.start_date.empty() && !dataset.end_date.empty()) {
            held.push_back(dataset);
        }
    }
    return held;
}

std::string format_bytes(std::optional<std::int64_t> size) {
    const std::int64_t bytes = std::max<std::int64_t>(size.value_or(0), 0);
    // Whole bytes below one kilobyte; above, the library's two-decimal form (capped at TB).
    return bytes < 1024 ? std::to_string(bytes) + " B" : storage::format_storage_used(bytes);
}

std::vector<MarketStatusRow> market_status_rows(const std::vector<storage::MarketDatasetInfo>& datasets) {
    // The fixed classes, then the two shown only when they have datasets.
    constexpr std::array<const char*, 6> CLASSES{MARKET_FOREX,   MARKET_STOCKS,    MARKET_INDICES,
                                                 MARKET_FUTURES, MARKET_US_STOCKS, MARKET_OTHER};
    std::array<int, CLASSES.size()> counts{};
    for (const auto& dataset : datasets_holding_data(datasets)) {
        const std::string market = dataset_market_class(dataset);
        const auto found =
            std::find_if(CLASSES.begin(), CLASSES.end(), [&](const char* name) { return market == name; });
        ++counts[static_cast<std::size_t>(found == CLASSES.end() ? CLASSES.size() - 1 : found - CLASSES.begin())];
    }
    const auto row = [](std::string market, int count) {
        MarketStatusRow result;
        result.count = count;
        result.status = count > 0 ? "Downloaded" : "Not Downloaded";
        result.detail = count > 0 ? std::to_string(count) + " local dataset" + (count == 1 ? "" : "s")
                                  : market + " data has not been downloaded.";
        result.market = std::move(market);
        return result;
    };
    std::vector<MarketStatusRow> rows;
    for (std::size_t i = 0; i < CLASSES.size(); ++i) {
        if (i < FIXED_MARKETS.size() || counts[i] > 0) {
            rows.push_back(row(CLASSES[i], counts[i]));
        }
    }
    return rows;
}

std::vector<storage::MarketDatasetInfo> recent_datasets(const std::vector<storage::MarketDatasetInfo>& datasets,
                                                        std::size_t limit) {
    struct Keyed {
        std::optional<core::UtcTime> updated;
        const storage::MarketDatasetInfo* dataset;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(datasets.size());
    for (const auto& dataset : datasets) {
        std::optional<core::UtcTime> updated;
        if (const auto parsed = core::parse_iso_datetime(dataset.last_updated)) {
            updated = parsed->utc_us();
        }
        keyed.push_back({updated, &dataset});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.updated.has_value() != b.updated.has_value()) {
            return a.updated.has_value();
        }
        if (a.updated && *a.updated != *b.updated) {
            return *a.updated > *b.updated;
        }
        return a.dataset->symbol < b.dataset->symbol;
    });
    std::vector<storage::MarketDatasetInfo> result;
    for (std::size_t i = 0; i < keyed.size() && i < limit; ++i) {
        result.push_back(*keyed[i].dataset);
    }
    return result;
}

std::vector<SessionFile> recent_session_files(const std::filesystem::path& sessions_directory) {
    std::vector<SessionFile> files;
    std::error_code error;
    if (!std::filesystem::is_directory(sessions_directory, error)) {
        return files;
    }
    std::set<std::filesystem::path> seen;
    for (std::filesystem::directory_iterator it(sessions_directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error)) {
            continue;
        }
        // "*.json" already covers the two longer patterns; each file is listed once.
        const std::string name = it->path().filename().string();
        if (!ends_with(name, ".json")) {
            continue;
        }
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(it->path(), entry_error);
        if (!seen.insert(entry_error ? it->path() : resolved).second) {
            continue;
        }
        const QFileInfo info(QString::fromStdString(it->path().string()));
        files.push_back({it->path(), info.lastModified()});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const SessionFile& a, const SessionFile& b) { return a.modified > b.modified; });
    return files;
}

SessionRowTexts session_row_texts(const SessionFile& file) {
    SessionRowTexts texts;
    const QString file_name = QString::fromStdString(file.path.filename().string());
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? file_name.left(dot) : file_name;
    texts.name = QString(stem).replace(QLatin1Char('_'), QLatin1Char(' '));
    texts.type = dot > 0 ? file_name.mid(dot + 1).toUpper() : QStringLiteral("FILE");
    texts.modified = QLocale(QLocale::English).toString(file.modified.toLocalTime(),
                                                        QStringLiteral("dd MMM yyyy, hh:mm AP"));
    texts.location = QString::fromStdString(file.path.parent_path().string());
    return texts;
}

std::string startup_next_step_text(bool storage_available, std::size_t dataset_count, std::size_t session_count,
                                   std::string_view storage_message) {
    if (!storage_available && storage_message == storage::WORKSPACE_DISK_FULL_MESSAGE) {
        return "The disk that holds the workspace is full. Your market data is listed as it is; free some space on "
               "that disk before downloading, importing or saving a session.";
    }
    if (!storage_available) {
        return "Market data storage is unavailable. Check the configured data folder before starting work.";
    }
    if (dataset_count == 0) {
        return "No local market data was found. Open Historical Data Manager to download or import data.";
    }
    if (session_count > 0) {
        return "Continue a saved session or create a new replay from your local market data.";
    }
    return "Local market data is available. Create a new replay session to begin.";
}

StorageSummary storage_summary(const std::vector<storage::MarketDatasetInfo>& datasets,
                               const std::filesystem::path& storage_path) {
    StorageSummary summary;
    std::int64_t used = 0;
    for (const auto& dataset : datasets) {
        used += dataset.storage_bytes;
    }
    summary.used = format_bytes(used);
    const std::string name = storage_path.filename().string();
    summary.folder_label = name.empty() ? "Data Folder" : name;
    summary.free = "Unknown";
    std::error_code error;
    if (!storage_path.empty() && std::filesystem::exists(storage_path, error)) {
        const std::filesystem::space_info space = std::filesystem::space(storage_path, error);
        if (!error) {
            summary.free = format_bytes(static_cast<std::int64_t>(space.available));
        }
    }
    return summary;
}

std::size_t distinct_symbol_count(const std::vector<storage::MarketDatasetInfo>& datasets) {
    std::unordered_set<std::string> symbols;
    for (const auto& dataset : datasets) {
        symbols.insert(dataset.symbol);
    }
    return symbols.size();
}

}  // namespace tav::app
