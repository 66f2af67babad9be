// instruments/LocalHistoricalRateSource.cpp
#include "instruments/LocalHistoricalRateSource.hpp"

#include <algorithm>
#include <regex>
#include <tuple>

#include <sys/stat.h>

#include "core/IsoTime.hpp"
#include "storage/DataRepository.hpp"

namespace tav::instruments {
namespace {

namespace fs = std::filesystem;

std::string local_historical_rate_source_lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lowered;
}

long long modified_ns(const fs::path& folder) {
    // One stat call: this runs twice per lookup, inside trading steps.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return -1;
    }
    return static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

//! "_2024-03-01_2024-03-01_000000-235959_ticks": the inclusive UTC coverage a
//! file name states, when it states a valid one.
std::optional<std::pair<core::UtcTimeNs, core::UtcTimeNs>> coverage_from_name(const std::string& name) {
    static const std::regex PATTERN(R"(_(\d{4}-\d{2}-\d{2})_(\d{4}-\d{2}-\d{2})_(\d{2})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})_[a-z0-9]+)",
                                    std::regex::icase | std::regex::optimize);
    std::smatch match;
    if (!std::regex_search(name, match, PATTERN)) {
        return std::nullopt;
    }
    const auto at = [&](int date, int h) {
        return parse_conversion_time(match[date].str() + "T" + match[h].str() + ":" + match[h + 1].str() + ":" +
                                     match[h + 2].str());
    };
    const auto start = at(1, 3);
    const auto end = at(2, 6);
    if (!start || !end) {
        return std::nullopt;
    }
    return std::pair{*start, *end};
}

}  // namespace

LocalHistoricalRateSource::LocalHistoricalRateSource(DatasetsProvider datasets_provider,
                                                     std::optional<LibraryFolders> folders)
    : datasets_provider_(std::move(datasets_provider)), folders_(std::move(folders)) {}

std::unique_ptr<LocalHistoricalRateSource> LocalHistoricalRateSource::over_repository(
    storage::DataRepository& repository) {
    return std::make_unique<LocalHistoricalRateSource>(
        [&repository] { return repository.scan_datasets(); },
        LibraryFolders{repository.candle_folder(), repository.tick_folder()});
}

LocalHistoricalRateSource::~LocalHistoricalRateSource() { close(); }

void LocalHistoricalRateSource::refresh() {
    close();
    catalogue_.clear();
    catalogue_built_ = false;
    signature_.reset();
    quick_signature_.clear();
    quick_trusted_ = false;
}

void LocalHistoricalRateSource::close() noexcept {
    for (auto& [path, store] : stores_) {
        store->close();
    }
    stores_.clear();
    tables_.clear();
}

std::optional<LocalHistoricalRateSource::Signature> LocalHistoricalRateSource::current_signature() const {
    if (!folders_) {
        return std::nullopt;
    }
    Signature signature;
    for (const fs::path& folder : {folders_->candle_folder, folders_->tick_folder}) {
        FolderSignature entry;
        entry.path = resolved_path(folder).string();
        entry.modified_ns = modified_ns(folder);
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error || entry.modified_ns < 0) {
            entry.modified_ns = -1;
        } else {
            for (const auto& item : it) {
                const std::string extension = local_historical_rate_source_lower_ascii(item.path().extension().string());
                if (extension == ".csv" || extension == ".vaza") {
                    entry.names.push_back(item.path().filename().string());
                }
            }
            std::sort(entry.names.begin(), entry.names.end());
        }
        signature.push_back(std::move(entry));
    }
    return signature;
}

void LocalHistoricalRateSource::ensure_catalogue() {
    if (!folders_) {
        if (!catalogue_built_) {
            build_catalogue();
        }
        return;
    }
    std::vector<long long> quick{modified_ns(folders_->candle_folder), modified_ns(folders_->tick_folder)};
    if (catalogue_built_ && signature_ && quick_trusted_ && quick == quick_signature_) {
        return;  // neither folder's entries moved
    }
    const long long listed_at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    auto signature = current_signature();
    if (!catalogue_built_) {
        build_catalogue();
    } else if (signature_ && signature && *signature != *signature_) {
        close();
        build_catalogue();
    }
    signature_ = std::move(signature);
    // Folder times tick coarsely: an entry added just after a listing, within
    // the same tick, leaves the time unchanged. So the times vouch for the
    // names only once the last change lies well before the listing.
    quick_trusted_ = listed_at - std::max(quick[0], quick[1]) > RACY_WINDOW_NS;
    quick_signature_ = std::move(quick);
}

void LocalHistoricalRateSource::build_catalogue() {
    catalogue_.clear();
    for (const auto& dataset : datasets_provider_()) {
        const std::string pair = normalize_pair_symbol(dataset.symbol);
        if (!is_six_letter_pair(pair)) {
            continue;
        }
        Entry entry;
        entry.path = resolved_path(dataset.path).string();
        entry.listed_path = dataset.path;
        entry.dataset_type = dataset.dataset_type;
        const std::string extension = local_historical_rate_source_lower_ascii(fs::path(dataset.path).extension().string());
        entry.vaza = extension == ".vaza";
        entry.csv = extension == ".csv";
        if (const auto named = coverage_from_name(fs::path(dataset.path).filename().string())) {
            entry.start = named->first;
            entry.end = named->second;
            entry.end_inclusive = true;
        } else {
            const auto start = parse_conversion_time(dataset.start_date);
            const auto end = parse_conversion_time(dataset.end_date);
            if (start && end) {
                entry.start = *start;
                entry.end = *end + std::chrono::days{1};
                entry.end_inclusive = false;
            }
        }
        catalogue_[pair].push_back(std::move(entry));
    }
    for (auto& [pair, entries] : catalogue_) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.dataset_type, a.listed_path) < std::tie(b.dataset_type, b.listed_path);
        });
    }
    catalogue_built_ = true;
}

bool LocalHistoricalRateSource::covers(const Entry& entry, core::UtcTimeNs at) noexcept {
    if (!entry.start || !entry.end) {
        return true;
    }
    return *entry.start <= at && (entry.end_inclusive ? at <= *entry.end : at < *entry.end);
}

std::optional<HistoricalRateObservation> LocalHistoricalRateSource::observation_of(const Entry& entry,
                                                                                   const std::string& pair,
                                                                                   core::UtcTimeNs at) {
    if (entry.vaza) {
        auto store = stores_.find(entry.path);
        if (store == stores_.end()) {
            std::error_code error;
            if (!fs::is_regular_file(entry.path, error)) {
                return std::nullopt;
            }
            auto opened = std::make_unique<storage::VAZAStreamingTickStore>(fs::path(entry.path));
            opened->open();
            store = stores_.emplace(entry.path, std::move(opened)).first;
        }
        const auto tick = latest_tick_at_or_before(*store->second, at, std::nullopt);
        if (!tick) {
            return std::nullopt;
        }
        return HistoricalRateObservation(pair, tick->mid(), tick->timestamp(), entry.path, "tick");
    }
    if (entry.csv) {
        auto table = tables_.find(entry.path);
        if (table == tables_.end()) {
            std::error_code error;
            if (!fs::is_regular_file(entry.path, error)) {
                return std::nullopt;
            }
            table = tables_
                        .emplace(entry.path, read_price_table(entry.path, {"time", "timestamp", "datetime", "date"},
                                                              {"close", "mid", "bid", "ask"}))
                        .first;
        }
        if (!table->second) {
            return std::nullopt;
        }
        const PriceRow* row = last_row_at_or_before(*table->second, at);
        if (row == nullptr) {
            return std::nullopt;
        }
        const std::string type = entry.dataset_type.empty() ? std::string("candle") : local_historical_rate_source_lower_ascii(entry.dataset_type);
        return HistoricalRateObservation(pair, row->price, row->timestamp, entry.path, type);
    }
    return std::nullopt;
}

std::optional<HistoricalRateObservation> LocalHistoricalRateSource::latest_at_or_before(
    std::string_view pair, core::UtcTimeNs replay_timestamp) {
    const std::string wanted = normalize_pair_symbol(pair);
    ensure_catalogue();
    const auto found = catalogue_.find(wanted);
    if (found == catalogue_.end()) {
        return std::nullopt;
    }
    std::optional<HistoricalRateObservation> best;
    for (const auto& entry : found->second) {
        if (!covers(entry, replay_timestamp)) {
            continue;
        }
        auto observation = observation_of(entry, wanted, replay_timestamp);
        if (observation && observation->timestamp() <= replay_timestamp &&
            (!best || observation_preferred(*observation, *best))) {
            best = std::move(observation);
        }
    }
    return best;
}

}  // namespace tav::instruments
