// providers/market_data_library/FolderImportPlan.cpp
#include "providers/market_data_library/FolderImportPlan.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/AsciiText.hpp"
#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "providers/imports/HistDataImportAdapter.hpp"

namespace tav::providers {

namespace {

namespace fs = std::filesystem;

std::string folder_plan_suffix(const fs::path& path) { return core::ascii_lower(path.extension().string()); }

bool folder_plan_hidden(const fs::path& folder, const fs::path& path) {
    std::error_code ignored;
    for (const fs::path& part : fs::relative(path, folder, ignored)) {
        if (part.string().starts_with('.')) return true;
    }
    return false;
}

std::string folder_plan_day(const std::optional<storage::RecordTimestamp>& timestamp) {
    if (!timestamp) return "?";
    return core::format_iso_utc(timestamp->utc()).substr(0, 10);
}

//! "EURUSD M1 candles from 2017-01-02 to 2017-12-29 (histdata)".
std::string held_text(const HistoricalDatasetMetadata& entry, const std::string& symbol, bool ticks) {
    const std::string kind = ticks ? std::string("tick data") : entry.timeframe + " candles";
    return symbol + " " + kind + " from " + folder_plan_day(entry.coverage.start_datetime) + " to " +
           folder_plan_day(entry.coverage.end_datetime) + " (" + entry.provider_id + ")";
}

}  // namespace

FolderImportPlan folder_import_plan(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && !folder_plan_hidden(folder, it->path())) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());

    FolderImportPlan plan;
    bool only_histdata = !files.empty();
    bool any_histdata = false;
    for (const fs::path& file : files) {
        const std::string suffix = folder_plan_suffix(file);
        if (suffix == ".zip") {
            any_histdata = true;
            plan.sources.push_back(file);
        } else if (suffix == ".csv") {
            const bool histdata = imports::HistDataImportAdapter::is_histdata_csv(file.filename().string());
            any_histdata = any_histdata || histdata;
            only_histdata = only_histdata && histdata;
            plan.sources.push_back(file);
        } else {
            plan.skipped.push_back({file, SKIPPED_FILE_REASON});
        }
    }
    if (any_histdata && only_histdata) {
        // HistData months and archives: the engine reads the folder whole and
        // merges each symbol's months; other files are still named as skipped.
        plan.sources = {folder};
        plan.whole_folder = true;
    }
    return plan;
}

bool import_fast_path(const imports::ImportPreflight& preflight, const imports::ImportOptions& options) {
    return preflight.use_fast_path ||
           (!core::trim_ascii(options.profile_id).empty() && preflight.missing_fields.empty());
}

std::optional<ImportQuestionText> incoming_dataset_question(const std::vector<HistoricalDatasetMetadata>& datasets,
                                                            const IncomingDataset& incoming) {
    if (!incoming.start || !incoming.end) {
        return std::nullopt;
    }
    const std::string symbol = core::ascii_upper(core::trim_ascii(incoming.symbol));
    const bool ticks = incoming.ticks;
    const std::string timeframe = core::ascii_upper(core::trim_ascii(incoming.timeframe));
    const std::string provider = core::ascii_lower(core::trim_ascii(incoming.provider));
    // Library ranges are often whole calendar days: a day of slack each side.
    constexpr std::int64_t DAY_US = 86'400'000'000;
    const std::int64_t start = incoming.start->epoch_us() - DAY_US;
    const std::int64_t end = incoming.end->epoch_us() + DAY_US;
    const HistoricalDatasetMetadata* other_provider = nullptr;
    bool own_dataset = false;
    for (const HistoricalDatasetMetadata& entry : datasets) {
        const bool entry_ticks = core::ascii_lower(entry.data_type.text()) == "tick";
        if (core::ascii_upper(entry.symbol_id) != symbol || entry_ticks != ticks ||
            (!ticks && core::ascii_upper(entry.timeframe) != timeframe) || !entry.coverage.start_datetime ||
            !entry.coverage.end_datetime) {
            continue;
        }
        if (entry.coverage.start_datetime->epoch_us() > end || entry.coverage.end_datetime->epoch_us() < start) {
            continue;
        }
        const std::string held_by = core::ascii_lower(core::trim_ascii(entry.provider_id));
        if (!provider.empty() && !held_by.empty() && held_by != provider) {
            other_provider = other_provider != nullptr ? other_provider : &entry;
            continue;
        }
        if (incoming.download) {
            // A download adds the hours its provider's dataset lacks and keeps the rest.
            own_dataset = true;
            continue;
        }
        return ImportQuestionText{REPLACE_DATASET_TITLE, "The library already holds " + held_text(entry, symbol, ticks) +
                                                             ". Importing " + incoming.name +
                                                             " replaces its records where the two overlap.\n\n"
                                                             "Import and replace them?"};
    }
    // A download into its provider's dataset of these days adds to that one:
    // another provider's dataset beside it stays as it was and no second one begins.
    if (other_provider == nullptr || own_dataset) {
        return std::nullopt;
    }
    // One dataset per symbol, timeframe and provider: nothing of the other one is replaced.
    return ImportQuestionText{
        SECOND_DATASET_TITLE,
        "The library already holds " + held_text(*other_provider, symbol, ticks) + ". " + incoming.name +
            " is of another provider (" + provider + "), so it does not replace them: it is stored as a second " +
            symbol + " " + (ticks ? std::string("tick") : timeframe) +
            " dataset beside them, and the days the two share are held twice.\n\n" +
            (incoming.download ? "Download" : "Import") + " it as a second dataset?"};
}

std::optional<ImportQuestionText> replaced_dataset_question(const std::vector<HistoricalDatasetMetadata>& datasets,
                                                            const imports::ImportOptions& options,
                                                            const imports::ImportPreview& preview,
                                                            const std::string& source_name) {
    IncomingDataset incoming;
    incoming.symbol = !options.symbol_id.empty() ? options.symbol_id : preview.imported_symbol;
    incoming.ticks = core::ascii_lower(preview.data_type.text()) == "tick";
    incoming.timeframe = options.timeframe;
    incoming.provider = !options.provider_id.empty() ? options.provider_id : preview.provider_id;
    if (preview.start_datetime && preview.end_datetime) {
        incoming.start = storage::RecordTimestamp::aware(preview.start_datetime->utc());
        incoming.end = storage::RecordTimestamp::aware(preview.end_datetime->utc());
    }
    incoming.name = source_name;
    return incoming_dataset_question(datasets, incoming);
}

}  // namespace tav::providers
