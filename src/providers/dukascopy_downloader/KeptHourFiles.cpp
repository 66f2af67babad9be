// providers/dukascopy_downloader/KeptHourFiles.cpp
#include "providers/dukascopy_downloader/KeptHourFiles.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <system_error>

#include "core/AtomicFile.hpp"
#include "core/IsoTime.hpp"
#include "core/StaleTemporaries.hpp"

namespace tav::providers::dukascopy {

namespace {

constexpr std::string_view KEPT_HOUR_SUFFIX = "h_ticks.bi5";

std::string kept_hour_file_name(core::UtcTime hour_start) {
    return core::format_iso_hour(hour_start, '_').append(KEPT_HOUR_SUFFIX);
}

//! The hour a kept file's name stands for, or nothing for any other file.
std::optional<core::UtcTime> kept_hour_of_name(const std::string& name) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    int h = 0;
    char tail[16] = {};
    if (name.size() != 13 + KEPT_HOUR_SUFFIX.size() ||
        std::sscanf(name.c_str(), "%4d-%2u-%2u_%2d%15s", &y, &m, &d, &h, tail) != 5 || tail != KEPT_HOUR_SUFFIX ||
        h < 0 || h > 23) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return core::UtcTime{std::chrono::sys_days{date}.time_since_epoch() + std::chrono::hours{h}};
}

}  // namespace

KeptHourFiles::KeptHourFiles(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (!enabled()) {
        return;
    }
    // The copies a killed process was still writing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            (void)core::remove_stale_temporaries(entry.path(), core::temp_names::hidden_unique(),
                                                 [](std::string_view name) { return name.ends_with(KEPT_HOUR_SUFFIX); });
        }
    }
}

std::filesystem::path KeptHourFiles::path_of(std::string_view symbol, core::UtcTime hour_start) const {
    return folder_ / std::string(symbol) / kept_hour_file_name(hour_start);
}

std::optional<std::string> KeptHourFiles::read(std::string_view symbol, core::UtcTime hour_start) const {
    if (!enabled()) {
        return std::nullopt;
    }
    std::ifstream in(path_of(symbol, hour_start), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || body.empty()) {
        return std::nullopt;
    }
    return body;
}

bool KeptHourFiles::keep(std::string_view symbol, core::UtcTime hour_start, std::string_view body) const noexcept {
    if (!enabled() || body.empty()) {
        return false;
    }
    try {
        const std::filesystem::path path = path_of(symbol, hour_start);
        std::filesystem::create_directories(path.parent_path());
        core::AtomicFileOptions options;
        options.sync = false;  // a copy lost to a power cut is fetched again
        core::publish_bytes_atomically(
            path, std::span<const std::byte>(reinterpret_cast<const std::byte*>(body.data()), body.size()), options);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void KeptHourFiles::forget(std::string_view symbol, const std::vector<core::UtcTime>& hours) const noexcept {
    if (!enabled()) {
        return;
    }
    std::error_code ignored;
    for (const core::UtcTime hour : hours) {
        std::filesystem::remove(path_of(symbol, hour), ignored);
    }
    const std::filesystem::path own = folder_ / std::string(symbol);
    if (std::filesystem::is_empty(own, ignored) && !ignored) {
        std::filesystem::remove(own, ignored);
        // The shared folder goes too once no symbol keeps anything.
        if (std::filesystem::is_empty(folder_, ignored) && !ignored) {
            std::filesystem::remove(folder_, ignored);
        }
    }
}

std::vector<core::UtcTime> KeptHourFiles::kept_hours(std::string_view symbol) const {
    std::vector<core::UtcTime> out;
    if (!enabled()) {
        return out;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_ / std::string(symbol), error), end; !error && it != end;
         it.increment(error)) {
        if (const auto hour = kept_hour_of_name(it->path().filename().string())) {
            out.push_back(*hour);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tav::providers::dukascopy
