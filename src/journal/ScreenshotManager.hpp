// journal/ScreenshotManager.hpp
//
// Journal screenshots: where a capture of the chart goes beside its OVJ
// journal, and the capture itself through a small port that grabs the chart
// and encodes the PNG (the Qt side lives in journal/ui). For the journal
// "MyJournal.ovj", entry 7, key "htf" and a capture in 2024 the reference is
// "MyJournal_Screenshots/2024/000007_HTF.png"; the year is the capture
// instant's UTC year. The PNG is published atomically.
//
// Writes stay inside the journal's screenshot folder: an existing reference is
// reused only when it names a ".png" under "<stem>_Screenshots/"; anything
// else (the journal file itself, a path climbing out) is refused before the
// grab or, for a reference that is merely foreign, replaced by a fresh name.
// A fresh name never replaces a file already there: the label gets "_2",
// "_3", ... instead, so captures of different trades cannot overwrite each
// other's files. GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "journal/ScreenshotMetadata.hpp"
#include "storage/TimeValue.hpp"

namespace tav::journal {

//! The file-name label of each screenshot key.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> SCREENSHOT_LABELS{{
    {"htf", "HTF"},
    {"mtf", "MTF"},
    {"entry_tf", "ENTRY"},
    {"result", "RESULT"},
}};

//! The label of a screenshot key; nothing for other keys.
[[nodiscard]] std::optional<std::string_view> screenshot_label(std::string_view key) noexcept;

//! "<stem>_Screenshots" beside the journal file.
[[nodiscard]] std::filesystem::path ovj_screenshot_root(const std::filesystem::path& journal_path);
//! Removes the temporary files of screenshots a killed process was saving in
//! the journal's screenshot folder (its year folders included); returns how many.
std::size_t remove_stale_screenshot_temporaries(const std::filesystem::path& journal_path);

//! A grabbed picture of the chart.
class ChartImage {
public:
    virtual ~ChartImage() = default;
    [[nodiscard]] virtual bool is_null() const = 0;
    //! The PNG bytes, or nothing when encoding fails.
    [[nodiscard]] virtual std::optional<std::string> encode_png() const = 0;
};

//! The chart a screenshot is taken of.
class ChartImageSource {
public:
    virtual ~ChartImageSource() = default;
    //! Whether the chart can grab itself into an image at all.
    [[nodiscard]] virtual bool can_grab() const = 0;
    [[nodiscard]] virtual std::unique_ptr<ChartImage> grab() = 0;
    //! The chart's own timeframe and symbol, used without providers; empty when unknown.
    [[nodiscard]] virtual std::string timeframe() const { return {}; }
    [[nodiscard]] virtual std::string symbol() const { return {}; }
};

using TextProvider = std::function<std::optional<std::string>()>;

class ScreenshotManager {
public:
    explicit ScreenshotManager(TextProvider timeframe_provider = {}, TextProvider symbol_provider = {});

    //! The reference a new capture would get. JournalValueError for an unknown
    //! key; CanonicalTimestampError for an unusable timestamp (none means now).
    [[nodiscard]] std::string relative_path(const std::filesystem::path& journal_path, std::int64_t entry_number,
                                            std::string_view screenshot_key,
                                            const storage::TimeValue& timestamp = {}) const;

    //! Grabs `chart` and writes the PNG; returns the reference with "/" separators.
    std::string capture_chart(ChartImageSource* chart, const std::filesystem::path& journal_path,
                              std::int64_t entry_number, std::string_view screenshot_key,
                              std::string_view existing_relative_path = {},
                              const storage::TimeValue& timestamp = {}) const;

    //! The same, returning the capture's context.
    ScreenshotMetadata capture_chart_with_metadata(ChartImageSource* chart, const std::filesystem::path& journal_path,
                                                   std::int64_t entry_number, std::string_view screenshot_key,
                                                   std::string_view existing_relative_path = {},
                                                   const storage::TimeValue& timestamp = {}) const;

private:
    [[nodiscard]] std::string active_timeframe(const ChartImageSource& chart) const;
    [[nodiscard]] std::string active_symbol(const ChartImageSource& chart) const;
    std::string capture_at(ChartImageSource* chart, const std::filesystem::path& journal_path,
                           std::int64_t entry_number, std::string_view screenshot_key,
                           std::string_view existing_relative_path, core::UtcTime instant) const;

    TextProvider timeframe_provider_;
    TextProvider symbol_provider_;
};

}  // namespace tav::journal
