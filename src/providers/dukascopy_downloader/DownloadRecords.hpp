// providers/dukascopy_downloader/DownloadRecords.hpp
//
// The small records that travel between the datafeed downloader, its workers
// and its callers: run outcomes, hour dispositions, per-hour results and
// timings, scheduler jobs and results, and worker activity.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::providers::dukascopy {

//! One progress payload: text keys to display texts and numbers.
using ProgressPayload = core::Json;
using ProgressCallback = std::function<void(const ProgressPayload&)>;

//! The typed outcome of one downloader run.
enum class DownloadTerminationReason { NONE, COMPLETED, PARTIAL, CANCELLED, FAILURE, LEGACY_FAILURE_STORM };

//! The planning outcome of one hour: request it, or the market is closed.
enum class DownloadHourDisposition { ACQUIRE, EXPECTED_EMPTY };

//! A decompressed hour file and how it was fetched.
struct DownloadedHour {
    std::string payload;
    std::int64_t compressed_bytes = 0;
    std::string url;
    int attempts = 1;
};

//! The timings and outcome of one planned hour.
struct HourBenchmark {
    core::UtcTime hour_start;
    std::string url;
    std::string status = "queued";
    int attempt = 0;
    std::string start_timestamp;
    double queue_wait_seconds = 0.0;
    double url_generation_seconds = 0.0;
    std::optional<double> dns_lookup_seconds;
    std::optional<double> connection_seconds;
    std::optional<double> first_byte_seconds;
    double download_seconds = 0.0;
    double decompression_seconds = 0.0;
    double parse_seconds = 0.0;
    double dataframe_seconds = 0.0;
    double write_seconds = 0.0;
    double total_seconds = 0.0;
    std::int64_t compressed_bytes = 0;
    std::int64_t tick_count = 0;
    std::string error;
    //! The failure's own text (the transport's message, the HTTP status line), for the user.
    std::string failure_detail;
};

//! What one GET brought back.
struct HttpDownloadResult {
    std::string body;
    int status_code = 0;
    //! From sending the request until the head was read (connecting included when new).
    double connection_seconds = 0.0;
    //! Absent when the body is empty.
    std::optional<double> first_byte_seconds;
    //! Reading the whole body, first byte included.
    double download_seconds = 0.0;
};

struct SchedulerJob {
    int index = 0;  //!< position in the planned hours, from 1
    core::UtcTime hour_start;
    int attempt = 1;
    HourBenchmark benchmark;
    double started_at = 0.0;  //!< clock seconds when the hour was first queued
};

struct SchedulerResult {
    int index = 0;
    core::UtcTime hour_start;
    HourBenchmark benchmark;
    std::optional<DownloadedHour> download;
    //! A failure that must end the run.
    std::exception_ptr error;
};

struct WorkerActivity {
    std::string worker;  //!< "worker-<n>", n from 1
    std::string state = "Queued";
    std::string current_hour;
    int attempt = 0;
    std::string retry_status;
    double state_started_at = 0.0;
    double seconds_in_state = 0.0;
};

//! One runtime timeline entry, held as plain fields; its JSON form is made
//! only when a log line or the run summary asks for it.
struct TimelineEntry {
    double elapsed_seconds = 0.0;  //!< already rounded to the microsecond
    std::string event;
    std::string worker;
    std::optional<core::UtcTime> hour_start;
    int attempt = 0;
    long long compressed_bytes = 0;
    std::string status;
    long long requests_started = 0;
    long long requests_completed = 0;
    long long requests_failed = 0;
    long long retries = 0;
    long long downloaded_bytes = 0;
};

}  // namespace tav::providers::dukascopy

namespace tav::core {

template <>
struct EnumText<providers::dukascopy::DownloadTerminationReason> {
    using M = providers::dukascopy::DownloadTerminationReason;
    static constexpr std::string_view TYPE_NAME = "DownloadTerminationReason";
    static constexpr std::array<std::pair<M, std::string_view>, 6> VALUES{{
        {M::NONE, "NONE"},
        {M::COMPLETED, "COMPLETED"},
        {M::PARTIAL, "PARTIAL"},
        {M::CANCELLED, "CANCELLED"},
        {M::FAILURE, "FAILURE"},
        {M::LEGACY_FAILURE_STORM, "LEGACY_FAILURE_STORM"},
    }};
};

template <>
struct EnumText<providers::dukascopy::DownloadHourDisposition> {
    using M = providers::dukascopy::DownloadHourDisposition;
    static constexpr std::string_view TYPE_NAME = "DownloadHourDisposition";
    static constexpr std::array<std::pair<M, std::string_view>, 2> VALUES{{
        {M::ACQUIRE, "ACQUIRE"},
        {M::EXPECTED_EMPTY, "EXPECTED_EMPTY"},
    }};
};

}  // namespace tav::core
