// providers/data_source_manager/CandleFileFold.cpp
#include "providers/data_source_manager/CandleFileFold.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <system_error>
#include <tuple>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "core/Log.hpp"
#include "storage/CoverageSegments.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers::dukascopy {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view CANDLE_FOLD_HEADER = "time,open,high,low,close,volume";

struct CandleFoldFile {
    fs::path path;
    fs::file_time_type written;
};

//! The rows of one candle file in the downloader's form, by instant; nothing
//! when the file is in another form, so it is left out of the fold.
std::optional<std::map<std::int64_t, std::string>> candle_fold_rows(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::map<std::int64_t, std::string> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (header) {
            if (core::trim_ascii(line) != CANDLE_FOLD_HEADER) {
                return std::nullopt;
            }
            header = false;
            continue;
        }
        const auto comma = line.find(',');
        const auto time = core::parse_iso_datetime(std::string_view(line).substr(0, comma));
        if (comma == std::string::npos || !time) {
            return std::nullopt;
        }
        // One time form for the whole file, the downloader's ("2024-01-02 10:00:00", with
        // "+00:00" when zoned), whichever form the row came in.
        const std::string stamp = time->utc_offset
                                      ? core::format_iso_utc(time->utc_us(), core::IsoPrecision::AUTO, ' ')
                                      : core::format_iso_naive(time->local_us(), core::IsoPrecision::AUTO, ' ');
        rows[time->utc_us().time_since_epoch().count()] = stamp + line.substr(comma);
    }
    if (header || in.bad()) {
        return std::nullopt;
    }
    return rows;
}

core::Json candle_fold_metadata(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return core::Json::object();
    }
    try {
        core::Json value = core::read_json_file(path);
        return value.is_object() ? value : core::Json::object();
    } catch (const core::Error&) {
        return core::Json::object();
    }
}

fs::path candle_fold_metadata_path(const fs::path& folder, const fs::path& file) {
    return folder / (file.stem().string() + ".metadata.json");
}

std::string candle_fold_date(std::int64_t epoch_us) {
    return core::format_iso_utc(core::UtcTime{core::Microseconds{epoch_us}}).substr(0, 10);
}

//! The downloader writes its candle file without metadata; the library would
//! take such a file for one copied in by hand. Its metadata names Dukascopy
//! (and what the file is) unless it already names a provider.
void record_candle_provider(const CandleFoldRequest& request, const fs::path& main) {
    const fs::path path = candle_fold_metadata_path(request.metadata_folder, main);
    core::Json metadata = candle_fold_metadata(path);
    if (const auto provider = metadata.find("provider");
        provider != metadata.end() && provider->is_string() && !provider->get<std::string>().empty()) {
        return;
    }
    metadata["provider"] = "Dukascopy";
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"symbol", request.symbol},
                                     {"timeframe", request.timeframe},
                                     {"dataset_type", "candle"},
                                     {"path", main.string()}}) {
        if (!metadata.contains(key)) {
            metadata[key] = value;
        }
    }
    try {
        storage::write_json_atomically(path, metadata);
    } catch (const core::Error& error) {
        // Said again at the next download; the file itself is untouched.
        core::get_logger("ovt.dukascopy")
            ->warn("[DUKASCOPY] Could not record the provider of {}: {}", main.string(), error.what());
    }
}

}  // namespace

CandleFoldResult fold_candle_files(const CandleFoldRequest& request) {
    CandleFoldResult result;
    std::error_code error;
    if (request.symbol.empty() || request.timeframe.empty() || !fs::is_directory(request.candle_folder, error)) {
        return result;
    }
    // The symbol and timeframe are normalised names ([A-Z0-9] and the like); escape them anyway.
    const auto escaped = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    const std::regex named("^" + escaped(request.symbol) + R"(_\d{4}-\d{2}-\d{2}_\d{4}-\d{2}-\d{2}(_\d{6}-\d{6})?_)" +
                           escaped(request.timeframe) + R"(\.csv$)");
    std::vector<CandleFoldFile> files;
    for (const auto& entry : fs::directory_iterator(request.candle_folder, error)) {
        if (!entry.is_regular_file(error) || !std::regex_match(entry.path().filename().string(), named)) {
            continue;
        }
        const core::Json metadata =
            candle_fold_metadata(candle_fold_metadata_path(request.metadata_folder, entry.path()));
        if (const auto provider = metadata.find("provider");
            provider != metadata.end() && provider->is_string() &&
            core::ascii_lower(provider->get<std::string>()) != "dukascopy") {
            continue;
        }
        files.push_back({entry.path(), entry.last_write_time(error)});
    }
    if (files.empty()) {
        return result;
    }
    // Oldest first: rows of files written later replace those of the same instant.
    std::sort(files.begin(), files.end(), [](const CandleFoldFile& a, const CandleFoldFile& b) {
        return std::tie(a.written, a.path) < std::tie(b.written, b.path);
    });

    // The main file: the one named after the tick file's range, else the one written first.
    fs::path main = files.front().path;
    if (request.tick_file) {
        if (const std::string stem = storage::tick_file_range_stem(*request.tick_file); !stem.empty()) {
            const fs::path named_main = request.candle_folder / (stem + "_" + request.timeframe + ".csv");
            if (std::any_of(files.begin(), files.end(), [&](const CandleFoldFile& f) { return f.path == named_main; })) {
                main = named_main;
            }
        }
    }
    result.path = main;
    record_candle_provider(request, main);
    if (files.size() < 2) {
        return result;
    }

    std::map<std::int64_t, std::string> rows;
    std::vector<fs::path> folded;
    bool main_read = false;
    for (const CandleFoldFile& file : files) {
        auto own = candle_fold_rows(file.path);
        if (!own) {
            continue;  // not the downloader's form: kept as it is
        }
        for (auto& [instant, line] : *own) {
            rows[instant] = std::move(line);
        }
        if (file.path == main) {
            main_read = true;
        } else {
            folded.push_back(file.path);
        }
    }
    if (!main_read || folded.empty() || rows.empty()) {
        // The main file itself is in another form (or nothing was read): nothing is moved.
        return result;
    }

    {
        core::AtomicFile out(main, core::AtomicFileOptions{}.with_sync(true));
        std::string text;
        text.reserve(rows.size() * 64 + 64);
        text += CANDLE_FOLD_HEADER;
        text += '\n';
        for (const auto& [instant, line] : rows) {
            text += line;
            text += '\n';
        }
        out.writer().write(text);
        out.commit();
    }

    // The main file's metadata says the dates its rows now cover; without any
    // the library reads them from the rows. A folded file's metadata serves
    // when the main file had none.
    const fs::path main_metadata_path = candle_fold_metadata_path(request.metadata_folder, main);
    core::Json metadata = candle_fold_metadata(main_metadata_path);
    for (auto it = folded.rbegin(); metadata.empty() && it != folded.rend(); ++it) {
        metadata = candle_fold_metadata(candle_fold_metadata_path(request.metadata_folder, *it));
    }
    if (!metadata.empty()) {
        if (metadata.contains("path")) {
            metadata["path"] = main.string();
        }
        metadata["start_date"] = candle_fold_date(rows.begin()->first);
        metadata["end_date"] = candle_fold_date(rows.rbegin()->first);
        // The days held, as the repository's candle publication records them.
        std::vector<storage::CoverageSegment> segments;
        const std::chrono::days period = storage::candle_period_days(request.timeframe);
        for (const auto& [instant, line] : rows) {
            const std::chrono::sys_days day{core::split_day(core::Microseconds{instant}).day};
            storage::extend_coverage_segments(segments, {day, day}, period);
        }
        metadata[std::string(storage::COVERAGE_SEGMENTS_KEY)] = storage::coverage_segments_to_json(segments);
        if (metadata.contains("record_count")) {
            metadata["record_count"] = static_cast<std::int64_t>(rows.size());
        }
        storage::write_json_atomically(main_metadata_path, metadata);
    }
    for (const fs::path& file : folded) {
        fs::remove(file, error);
        fs::remove(candle_fold_metadata_path(request.metadata_folder, file), error);
    }
    result.folded = std::move(folded);
    result.rows = rows.size();
    return result;
}

}  // namespace tav::providers::dukascopy
