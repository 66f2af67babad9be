// setup/replay_dataset_health.cpp
#include "setup/replay_dataset_health.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "core/Json.hpp"
#include "setup/candle_file_reading.hpp"
#include "storage/ovt_binary_storage.hpp"
#include "storage/ovttick_format.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;

bool ends_with_vaza(const std::string& path) {
    constexpr std::string_view suffix = ".vaza";
    if (path.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

//! What reading one candle file found: an error that stops the replay, or a
//! warning about skipped rows.
struct CandleFileFindings {
    std::string error;
    std::string warning;
};

CandleFileFindings read_findings(const fs::path& path) {
    CandleFileFindings findings;
    try {
        // The replay reads the rows; the check only counts them.
        storage::CandleCsvReadReport report;
        check_candle_file(path, report);
        findings.warning = skipped_rows_text(path, report);
    } catch (const std::exception& error) {
        findings.error = error.what();
    }
    return findings;
}

//! A file is read again only when its size or modification time changed, so
//! listing the library every time a page refreshes stays cheap.
CandleFileFindings candle_file_findings(const fs::path& path) {
    struct Entry {
        std::uintmax_t size = 0;
        fs::file_time_type modified;
        CandleFileFindings findings;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Entry> cache;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    const fs::file_time_type modified = error ? fs::file_time_type{} : fs::last_write_time(path, error);
    if (error) {
        return read_findings(path);
    }
    {
        const std::lock_guard lock(mutex);
        if (const auto it = cache.find(path.string());
            it != cache.end() && it->second.size == size && it->second.modified == modified) {
            return it->second.findings;
        }
    }
    CandleFileFindings findings = read_findings(path);
    const std::lock_guard lock(mutex);
    cache[path.string()] = Entry{size, modified, findings};
    return findings;
}

//! The notice of a dataset whose dates reach past its exchange calendar: those
//! dates replay on the exchange's regular weekday sessions. Empty otherwise.
std::string regular_session_fallback_notice(const storage::MarketDatasetInfo& dataset) {
    if (!dataset.replay_instrument_context || !dataset.replay_instrument_context->is_object()) {
        return {};
    }
    const core::Json& context = *dataset.replay_instrument_context;
    const core::Json* metadata = core::find_key(context, "metadata");
    const auto text_of = [](const core::Json* owner, std::string_view key) -> std::string {
        const core::Json* value = owner != nullptr ? core::find_key(*owner, key) : nullptr;
        return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
    };
    const std::string status = text_of(metadata, "calendar_coverage_status");
    if (text_of(metadata, "calendar_compatibility_mode") != "explicit_regular_fallback" ||
        (status != "outside" && status != "partial")) {
        return {};
    }
    std::string calendar = text_of(&context, "calendar_id");
    if (calendar.empty()) {
        calendar = "exchange";
    }
    return "Dates outside the installed " + calendar +
           " calendar replay on the exchange's regular weekday sessions, without holidays or special sessions.";
}

bool ends_with_csv(const std::string& path) {
    constexpr std::string_view suffix = ".csv";
    return path.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

//! The notice of a tick CSV whose replay file, made beside it by an earlier
//! version, holds its fractional volumes rounded to whole units. Empty otherwise.
std::string rounded_volume_notice(const storage::MarketDatasetInfo& dataset) {
    const fs::path replay_file = fs::path(dataset.path).replace_extension(".ovttick");
    std::error_code error;
    if (!fs::is_regular_file(replay_file, error)) {
        return {};
    }
    try {
        const auto value =
            storage::ovttick_format::read_metadata_value(replay_file, storage::ovttick_format::TLV_VOLUME_SEMANTICS);
        const std::string semantics = value ? std::string(reinterpret_cast<const char*>(value->data()), value->size())
                                            : std::string();
        constexpr std::string_view ROUNDED = "; fractional volumes rounded half-up to whole units on ";
        const std::size_t at = semantics.find(ROUNDED);
        if (at == std::string::npos) {
            return {};
        }
        const std::string rows = semantics.substr(at + ROUNDED.size());
        return "The replay file " + replay_file.filename().string() + " holds this file's fractional volumes " +
               "rounded to whole units (" + rows + "); delete it and " +
               fs::path(replay_file).replace_extension(".ovtindex").filename().string() +
               " and the next tick replay rebuilds them with their decimals.";
    } catch (const std::exception&) {
        return {};  // a damaged replay file is rebuilt or refused where it is opened
    }
}

}  // namespace

DatasetHealth replay_dataset_health(const storage::MarketDatasetInfo& dataset) noexcept {
    DatasetHealth health;
    try {
        std::error_code error;
        if (dataset.path.empty() || !std::filesystem::is_regular_file(dataset.path, error)) {
            health.status = "Error";
            health.errors.emplace_back(DATASET_FILE_NOT_AVAILABLE);
            return health;
        }
        const std::string mode = dataset.replay_mode();
        const bool described = !dataset.start_date.empty() && !dataset.end_date.empty() &&
                               (mode == "Tick Replay" || mode == "Candle Replay");
        health.replayable = described;
        if (dataset.dataset_type == "tick" && ends_with_vaza(dataset.path)) {
            storage::VAZADatasetCapability capability = storage::inspect_vaza_replay_capability(
                dataset.path, dataset.symbol.empty() ? std::nullopt : std::optional<std::string_view>(dataset.symbol),
                dataset.provider.empty() ? std::nullopt : std::optional<std::string_view>(dataset.provider));
            health.replayable = described && capability.replayable;
            health.status = std::string(capability.grade());
            health.notices = std::move(capability.notices);
            health.warnings = std::move(capability.warnings);
            health.errors = std::move(capability.errors);
        } else if (mode == "Candle Replay") {
            // Candles are read as the replay will read them: a file that yields no
            // candle cannot start, and skipped rows are named.
            const std::vector<std::string> paths =
                dataset.component_paths.empty() ? std::vector<std::string>{dataset.path} : dataset.component_paths;
            for (const std::string& path : paths) {
                CandleFileFindings findings = candle_file_findings(path);
                if (!findings.error.empty()) {
                    health.errors.push_back(std::move(findings.error));
                } else if (!findings.warning.empty()) {
                    health.warnings.push_back(std::move(findings.warning));
                }
            }
            health.replayable = described && health.errors.empty();
            health.status = !health.errors.empty() ? "Error" : !health.warnings.empty() ? "Warning" : "Passed";
        }
        if (dataset.dataset_type == "tick" && ends_with_csv(dataset.path)) {
            if (std::string notice = rounded_volume_notice(dataset); !notice.empty()) {
                health.notices.push_back(std::move(notice));
                health.status = "Notice";
            }
        }
        if (std::string notice = regular_session_fallback_notice(dataset); !notice.empty()) {
            health.notices.push_back(std::move(notice));
            if (health.status == "Passed") {
                health.status = "Notice";
            }
        }
    } catch (...) {
        // Only an allocation can fail here; an unknown state is not replayable.
        health = DatasetHealth{};
        health.status = "Error";
    }
    return health;
}

}  // namespace tav::setup
