// news/NewsModels.hpp
//
// The records that pass between news providers, the news downloader, the
// news database writer and the News Manager: what a provider says about
// itself, how it is configured, a download request with its progress and
// result, and the state of the installed database with the texts the News
// Manager shows for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "news/NewsEvent.hpp"
#include "news/NormalizedNewsEvent.hpp"

namespace tav::news {

struct ProviderInfo {
    std::string name = "None";
    std::string version;
    //! Capability words: "planned-provider", "offline-fixture", "normalization-fixture", ...
    std::vector<std::string> capabilities;
    std::vector<int> supported_years;
    bool supports_update = false;
    bool supports_verification = false;
    bool supports_historical_download = false;
    bool supports_incremental_download = false;

    [[nodiscard]] bool has_capability(std::string_view word) const noexcept;
};

//! Coverage a provider may report; nothing in the program builds or reads it yet.
struct CoverageInfo {
    std::optional<LocalDate> start;
    std::optional<LocalDate> end;
    std::vector<std::string> currencies;

    [[nodiscard]] bool is_known() const noexcept { return start && end; }
};

//! The state of the installed news database.
struct DatabaseInfo {
    bool installed = false;
    std::optional<LocalDate> coverage_start;
    std::optional<LocalDate> coverage_end;
    std::optional<std::int64_t> event_count;
    std::optional<std::uintmax_t> database_size_bytes;
    std::string storage_format = "DOZA";
    std::optional<core::UtcTime> last_updated;
    std::filesystem::path database_path = "workspace/Data/News";
    std::optional<std::string> schema_version;
    //! "passed", "failed", "preview" (events not yet written) or "unknown".
    std::string validation_status = "unknown";

    //! "Installed" or "Not Installed".
    [[nodiscard]] std::string status_text() const;
    //! "2025-01-13 to 2025-01-17", or "-" unless both dates are known.
    [[nodiscard]] std::string coverage_text() const;
    //! "1,234,567", or "-".
    [[nodiscard]] std::string event_count_text() const;
    //! "2026-01-01T09:30:00+00:00", or "-".
    [[nodiscard]] std::string last_updated_text() const;
    //! "1023 B", "1.5 KB", "2.0 MB", or "-".
    [[nodiscard]] std::string database_size_text() const;
    //! The schema version, or "-".
    [[nodiscard]] std::string schema_version_text() const;
    //! "Passed", "Preview", ..., or "-" when empty.
    [[nodiscard]] std::string validation_status_text() const;

    friend bool operator==(const DatabaseInfo&, const DatabaseInfo&) = default;
};

struct DownloadRequest {
    std::string provider;
    std::filesystem::path destination_folder;
    //! Wanted currencies; empty means all.
    std::vector<std::string> currencies;
    std::vector<std::string> symbols;
    std::optional<LocalDate> start_date;
    std::optional<LocalDate> end_date;
    bool overwrite_existing = false;
    //! Provider-specific inputs: "payload", "source_path", "source_format", "source_timezone", "encoding".
    core::Json settings = core::Json::object();
};

struct DownloadProgress {
    std::string current_phase = "Idle";
    std::optional<int> current_year;
    std::optional<int> current_month;
    std::int64_t downloaded_events = 0;
    std::int64_t processed_events = 0;
    //! 0 to 100.
    double percent_complete = 0.0;
    std::string status_text = "No active operation.";
    std::optional<std::chrono::duration<double>> elapsed_time;
    std::optional<std::chrono::duration<double>> estimated_remaining;
};

//! Called synchronously on the thread that runs the download.
using ProgressCallback = std::function<void(const DownloadProgress&)>;

struct DownloadResult {
    bool success = false;
    std::string provider;
    //! Runtime events (only the mock provider returns these).
    std::vector<NewsEvent> events;
    //! Events for the news database writer.
    std::vector<NormalizedNewsEvent> normalized_events;
    //! The normalised events passed NormalizedNewsEventValidator::validate_many as one
    //! batch, exactly as they stand here.
    bool normalized_events_validated = false;
    std::optional<DatabaseInfo> database_info;
    //! One-line outcome for the user.
    std::string message;
    bool cancelled = false;
};

struct ProviderConfiguration {
    std::string name;
    bool enabled = true;
    //! Lower comes first.
    int priority = 100;
    std::vector<std::string> capabilities;
    bool supports_historical_download = false;
    bool supports_incremental_update = false;
    bool requires_authentication = false;
    bool supports_offline = false;
    std::string provider_version;
    core::Json settings = core::Json::object();

    //! The configuration a provider's own description implies.
    [[nodiscard]] static ProviderConfiguration from_provider_info(const ProviderInfo& info, bool enabled = true,
                                                                  int priority = 100,
                                                                  bool requires_authentication = false,
                                                                  const core::Json& settings = core::Json::object());
};

struct ProviderCompatibilityReport {
    std::string provider_name;
    bool compatible = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

}  // namespace tav::news
