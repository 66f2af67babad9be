// journal/AIExportManager.hpp
//
// The AI analysis package: the newest completed trades of an OVJ journal in
// one ZIP archive for an AI assistant, with the screenshots re-encoded as
// JPEG, the trades' facts as journal.json, summary.json, manifest.json, a
// README for the trader and AI_INSTRUCTIONS.md for the assistant.
//
// The journal is read through the store's read-only path and never changed.
// Files are collected in a hidden staging folder inside the export folder,
// removed again whatever happens. The archive is written by libzip to a
// temporary file that replaces the final name only once it is complete, so a
// failed export leaves neither a truncated archive nor a lost earlier one.
// Screenshot references are followed only inside the journal's folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "journal/ImageCodec.hpp"
#include "journal/OVJJournalEntry.hpp"

namespace tav::journal {

inline constexpr std::string_view AI_EXPORT_VERSION = "1.0";
inline constexpr std::string_view AI_PACKAGE_NAME = "Orvanta_AI_Analysis";
inline constexpr std::string_view AI_EXPORT_TYPE = "AI Trade Analysis";

struct AIQualityPreset {
    std::string_view name;
    int longest_edge;
    int jpeg_quality;
    std::string_view display_name;
};

inline constexpr std::array<AIQualityPreset, 3> AI_QUALITY_PRESETS{{
    {"maximum", 2200, 95, "Maximum"},
    {"balanced", 1600, 90, "Balanced"},
    {"small", 1000, 82, "Small Size"},
}};

//! The preset of a name trimmed and lower-cased; "balanced" for anything else.
[[nodiscard]] const AIQualityPreset& ai_quality_preset(std::string_view name) noexcept;

struct AIScreenshotRole {
    std::string_view key;
    std::string OVJJournalEntry::*field;
    std::string_view file_name;
};

//! Role key, entry field and file name in the trade folder, in export order.
inline const std::array<AIScreenshotRole, 4> SCREENSHOT_EXPORT_NAMES{{
    {"htf", &OVJJournalEntry::htf_screenshot, "HTF.jpg"},
    {"mtf", &OVJJournalEntry::mtf_screenshot, "MTF.jpg"},
    {"entry", &OVJJournalEntry::entry_tf_screenshot, "Entry.jpg"},
    {"result", &OVJJournalEntry::result_screenshot, "Result.jpg"},
}};

inline constexpr std::array<std::string_view, 7> AI_EXPORT_PROGRESS{
    "Scanning Journal...", "Reading trades...",      "Optimizing screenshots...", "Creating AI package...",
    "Writing metadata...", "Compressing package...", "Completed.",
};

struct AIExportOptions {
    //! The newest this many completed entries; 0 or less exports all.
    int trade_limit = 100;
    //! Role key to flag; a missing role counts as off.
    std::map<std::string, bool> include_screenshots{{"htf", true}, {"mtf", true}, {"entry", true}, {"result", true}};
    bool include_strategy = true;
    bool include_mistake = true;
    bool include_remarks = true;
    bool include_trade_statistics = true;
    std::string image_quality = "balanced";

    [[nodiscard]] bool includes_role(std::string_view key) const;
};

struct AIExportResult {
    std::filesystem::path zip_path;
    std::int64_t trades_exported = 0;
    std::uint64_t original_screenshot_bytes = 0;
    std::uint64_t optimized_package_bytes = 0;
    //! Percent, 2 decimals; negative when the archive outgrew its sources.
    double compression_ratio = 0.0;
};

using AIExportProgress = std::function<void(const std::string&)>;
using AIExportClock = std::function<core::UtcTime()>;

// ---- package content, exposed for the dialog and the tests ----

//! "Trade_" + the number padded to at least four digits.
[[nodiscard]] std::string ai_trade_folder_name(std::int64_t entry_number);
//! "Orvanta_AI_Analysis_YYYYMMDD_HHMMSS.zip".
[[nodiscard]] std::string ai_archive_name(core::UtcTime export_time);
//! The newest `trade_limit` entries (all for 0 or less), lowest number first.
[[nodiscard]] std::vector<OVJJournalEntry> select_ai_export_entries(std::vector<OVJJournalEntry> entries,
                                                                    int trade_limit);
//! (1 - package / original) x 100 rounded to 2 decimals; 0.0 without originals.
[[nodiscard]] double ai_compression_ratio(std::uint64_t original_bytes, std::uint64_t package_bytes) noexcept;
//! The three JSON documents' text: 2-space indent, ASCII, no final line end.
[[nodiscard]] std::string ai_json_text(const core::Json& document);
//! The summary over the exported entries, whatever the include options say.
[[nodiscard]] core::Json ai_summary(const std::vector<OVJJournalEntry>& entries, std::string_view journal_file,
                                    std::string_view export_date);
//! One journal.json record; `references` maps role key to archive path.
[[nodiscard]] core::Json ai_journal_record(const OVJJournalEntry& entry,
                                           const std::vector<std::pair<std::string, std::string>>& references,
                                           const AIExportOptions& options);
[[nodiscard]] std::string ai_readme_text();
//! "1023 bytes", "1.50 KB", ... "3072.00 GB" (GB is the largest unit).
[[nodiscard]] std::string ai_export_size_text(std::uint64_t bytes);
//! The lines of the "AI Export Complete" message.
[[nodiscard]] std::string ai_export_complete_text(const AIExportResult& result);
[[nodiscard]] std::string ai_instructions_text(const core::Json& summary);

class AIExportManager {
public:
    //! `codec` must outlive the manager; `application_version` goes into the manifest.
    AIExportManager(std::filesystem::path journal_path, ImageCodec& codec, std::string application_version);

    [[nodiscard]] const std::filesystem::path& journal_path() const noexcept { return journal_path_; }
    //! The export time source (the system clock by default).
    void set_clock(AIExportClock clock) { clock_ = std::move(clock); }

    //! Builds the archive in `export_folder` (created when missing). Journal
    //! store errors and file-system or archive errors pass to the caller; the
    //! staging folder is gone on return either way.
    AIExportResult export_package(const std::filesystem::path& export_folder,
                                  const std::optional<AIExportOptions>& options = std::nullopt,
                                  const AIExportProgress& progress = {}) const;
    [[nodiscard]] std::int64_t completed_trade_count() const;

private:
    std::filesystem::path journal_path_;
    ImageCodec& codec_;
    std::string application_version_;
    AIExportClock clock_;
};

namespace detail {
//! Called just before the archive is closed (written); for tests of a
//! failing write only.
void set_ai_archive_probe(std::function<void(const std::filesystem::path& archive)> probe);
}  // namespace detail

}  // namespace tav::journal
