// journal/ScreenshotManager.cpp
#include "journal/ScreenshotManager.hpp"

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <system_error>

#include <date/date.h>
#include <fmt/format.h>

#include "core/AtomicFile.hpp"
#include "core/IsoTime.hpp"
#include "core/StaleTemporaries.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/journal_context.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::journal {
namespace {

constexpr std::string_view SCREENSHOT_FOLDER_SUFFIX = "_Screenshots";
// Far more than four captures per entry can ever need; a bound keeps a folder
// full of stray files from looping for long.
constexpr int MAX_NAME_SUFFIX = 10000;

std::string_view require_label(std::string_view key) {
    const auto label = screenshot_label(key);
    if (!label) throw JournalValueError("Unsupported screenshot key: " + std::string(key));
    return *label;
}

core::UtcTime capture_instant(const storage::TimeValue& timestamp, std::string_view source) {
    const auto instant = storage::require_canonical_utc_datetime(timestamp, source, storage::AllowNone::YES);
    if (instant) return *instant;
    return std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now());
}

std::string journal_stem(const std::filesystem::path& journal_path) {
    return journal_path.stem().string();
}

std::string reference_for(const std::filesystem::path& journal_path, std::int64_t entry_number,
                          std::string_view label, core::UtcTime instant, int suffix) {
    const date::year_month_day day{std::chrono::floor<date::days>(instant)};
    const std::string number = entry_number < 0 ? fmt::format("-{:06d}", -entry_number)
                                                : fmt::format("{:06d}", entry_number);
    const std::string name = suffix <= 1 ? fmt::format("{}_{}.png", number, label)
                                         : fmt::format("{}_{}_{}.png", number, label, suffix);
    return fmt::format("{}{}/{}/{}", journal_stem(journal_path), SCREENSHOT_FOLDER_SUFFIX,
                       static_cast<int>(day.year()), name);
}

std::filesystem::path destination_of(const std::filesystem::path& journal_path, std::string_view reference) {
    std::string native(reference);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return (journal_path.parent_path() / std::filesystem::path(native)).lexically_normal();
}

bool path_taken(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

std::string text_or(const TextProvider& provider, std::string fallback) {
    std::optional<std::string> value = provider();
    if (value && !value->empty()) return std::move(*value);
    return fallback;
}

}  // namespace

std::optional<std::string_view> screenshot_label(std::string_view key) noexcept {
    for (const auto& [known, label] : SCREENSHOT_LABELS) {
        if (known == key) return label;
    }
    return std::nullopt;
}

std::filesystem::path ovj_screenshot_root(const std::filesystem::path& journal_path) {
    return journal_path.parent_path() / (journal_stem(journal_path) + std::string(SCREENSHOT_FOLDER_SUFFIX));
}

std::size_t remove_stale_screenshot_temporaries(const std::filesystem::path& journal_path) {
    const auto picture = [](std::string_view destination) { return destination.ends_with(".png"); };
    const std::filesystem::path root = ovj_screenshot_root(journal_path);
    std::size_t removed = core::remove_stale_temporaries(root, core::temp_names::hidden_unique(), picture);
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            removed += core::remove_stale_temporaries(it->path(), core::temp_names::hidden_unique(), picture);
        }
    }
    return removed;
}

ScreenshotManager::ScreenshotManager(TextProvider timeframe_provider, TextProvider symbol_provider)
    : timeframe_provider_(std::move(timeframe_provider)), symbol_provider_(std::move(symbol_provider)) {}

std::string ScreenshotManager::relative_path(const std::filesystem::path& journal_path, std::int64_t entry_number,
                                             std::string_view screenshot_key,
                                             const storage::TimeValue& timestamp) const {
    const std::string_view label = require_label(screenshot_key);
    const core::UtcTime instant = capture_instant(timestamp, "ScreenshotManager.relative_path.replay_clock");
    return reference_for(journal_path, entry_number, label, instant, 1);
}

std::string ScreenshotManager::capture_chart(ChartImageSource* chart, const std::filesystem::path& journal_path,
                                             std::int64_t entry_number, std::string_view screenshot_key,
                                             std::string_view existing_relative_path,
                                             const storage::TimeValue& timestamp) const {
    require_label(screenshot_key);
    if (chart == nullptr || !chart->can_grab()) {
        throw JournalValueError("A chart widget is required for screenshot capture.");
    }
    const core::UtcTime instant = capture_instant(timestamp, "ScreenshotManager.relative_path.replay_clock");
    return capture_at(chart, journal_path, entry_number, screenshot_key, existing_relative_path, instant);
}

ScreenshotMetadata ScreenshotManager::capture_chart_with_metadata(ChartImageSource* chart,
                                                                  const std::filesystem::path& journal_path,
                                                                  std::int64_t entry_number,
                                                                  std::string_view screenshot_key,
                                                                  std::string_view existing_relative_path,
                                                                  const storage::TimeValue& timestamp) const {
    require_label(screenshot_key);
    if (chart == nullptr || !chart->can_grab()) {
        throw JournalValueError("A chart widget is required for screenshot capture.");
    }
    const core::UtcTime instant =
        capture_instant(timestamp, "ScreenshotManager.capture_chart_with_metadata.replay_clock");
    std::string timeframe = active_timeframe(*chart);
    std::string symbol = active_symbol(*chart);
    std::string image = capture_at(chart, journal_path, entry_number, screenshot_key, existing_relative_path, instant);
    return ScreenshotMetadata{std::string(*screenshot_role(screenshot_key)), std::move(timeframe), std::move(image),
                              core::format_iso_utc(instant), std::move(symbol)};
}

std::string ScreenshotManager::active_timeframe(const ChartImageSource& chart) const {
    if (timeframe_provider_) return text_or(timeframe_provider_, std::string(UNKNOWN_TIMEFRAME));
    std::string own = chart.timeframe();
    return own.empty() ? std::string(UNKNOWN_TIMEFRAME) : own;
}

std::string ScreenshotManager::active_symbol(const ChartImageSource& chart) const {
    if (symbol_provider_) return text_or(symbol_provider_, {});
    return chart.symbol();
}

std::string ScreenshotManager::capture_at(ChartImageSource* chart, const std::filesystem::path& journal_path,
                                          std::int64_t entry_number, std::string_view screenshot_key,
                                          std::string_view existing_relative_path, core::UtcTime instant) const {
    const std::string_view label = require_label(screenshot_key);
    std::string reference;
    if (!existing_relative_path.empty()) {
        if (!is_relative_screenshot_reference(existing_relative_path)) {
            throw JournalValueError("Screenshot path must be relative to the journal folder.");
        }
        // Only a PNG under this journal's own screenshot folder is written to
        // again; a foreign reference gets a fresh name below.
        if (is_journal_screenshot_reference(existing_relative_path, journal_stem(journal_path))) {
            reference = std::string(existing_relative_path);
            for (char& c : reference) {
                if (c == '\\') c = '/';
            }
        }
    }
    if (reference.empty()) {
        for (int suffix = 1; suffix <= MAX_NAME_SUFFIX; ++suffix) {
            std::string candidate = reference_for(journal_path, entry_number, label, instant, suffix);
            if (!path_taken(destination_of(journal_path, candidate))) {
                reference = std::move(candidate);
                break;
            }
        }
        if (reference.empty()) throw JournalRuntimeError("Unable to save chart screenshot.");
        // A journal name the reference rules refuse ("C:trades.ovj" reads as a
        // drive): the journal could never keep the picture's reference.
        if (!is_journal_screenshot_reference(reference, journal_stem(journal_path))) {
            throw JournalValueError("Chart screenshots cannot be saved beside a journal named \"" +
                                    journal_path.filename().string() + "\".");
        }
    }

    const std::filesystem::path destination = destination_of(journal_path, reference);
    const std::filesystem::path root = ovj_screenshot_root(journal_path).lexically_normal();
    const std::filesystem::path inside = destination.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") {
        throw JournalValueError("Screenshot path must be relative to the journal folder.");
    }
    std::error_code error;
    std::filesystem::create_directories(destination.parent_path(), error);
    if (error) throw JournalRuntimeError("Unable to save chart screenshot.");

    const std::unique_ptr<ChartImage> image = chart->grab();
    if (!image || image->is_null()) throw JournalRuntimeError("Unable to capture chart screenshot.");
    const std::optional<std::string> png = image->encode_png();
    if (!png || png->empty()) throw JournalRuntimeError("Unable to save chart screenshot.");
    try {
        core::publish_bytes_atomically(destination, std::as_bytes(std::span<const char>(png->data(), png->size())));
    } catch (const std::exception&) {
        throw JournalRuntimeError("Unable to save chart screenshot.");
    }
    return reference;
}

}  // namespace tav::journal
