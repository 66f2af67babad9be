// providers/market_data_library/FirstGenerationDownloadJob.cpp
#include "providers/market_data_library/FirstGenerationDownloadJob.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "providers/data_providers/DataProviderRegistry.hpp"
#include "providers/historical_data_acquisition/AcquisitionJob.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/DataRepository.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers {
namespace {

const std::shared_ptr<spdlog::logger>& first_generation_download_job_logger() {
    static const auto instance = core::get_logger("tav.providers.market_data_library");
    return instance;
}

storage::RecordTimestamp default_start() {
    return storage::RecordTimestamp::naive(core::LocalTime{std::chrono::local_days{std::chrono::year{2003} / 1 / 1}});
}

storage::RecordTimestamp default_end() {
    const auto today = std::chrono::floor<std::chrono::days>(local_time_now().wall_clock());
    return storage::RecordTimestamp::naive(core::LocalTime{today} + std::chrono::hours(24) - core::Microseconds(1));
}

std::int64_t whole(const core::Json& mapping, std::string_view key, std::int64_t fallback) {
    const auto found = mapping.find(key);
    return found == mapping.end() ? fallback : json_whole_number(*found).value_or(fallback);
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) {
        out += out.empty() ? text : "; " + text;
    }
    return out;
}

}  // namespace

FirstGenerationDownloadJob::FirstGenerationDownloadJob(FirstGenerationDownloadRequest request)
    : request_(std::move(request)) {
    if (!request_.start_datetime) {
        request_.start_datetime = default_start();
    }
    if (!request_.end_datetime) {
        request_.end_datetime = default_end();
    }
}

std::string FirstGenerationDownloadJob::state() const {
    std::lock_guard lock(state_mutex_);
    return state_;
}

void FirstGenerationDownloadJob::set_state(std::string state) {
    std::lock_guard lock(state_mutex_);
    state_ = std::move(state);
}

std::int64_t FirstGenerationDownloadJob::expected_bytes() const {
    return data_providers::estimate_download_bytes(*request_.start_datetime, *request_.end_datetime);
}

std::string FirstGenerationDownloadJob::state_from_stage(std::string_view stage, std::string current) {
    static const std::vector<std::pair<std::string_view, std::string_view>> TABLE = {
        {"planning", "PLANNING"},           {"downloading", "DOWNLOADING"},   {"connecting", "DOWNLOADING"},
        {"waiting_for_response", "DOWNLOADING"}, {"server_busy", "DOWNLOADING"}, {"retrying", "DOWNLOADING"},
        {"decompressing", "DOWNLOADING"},   {"parsing", "DOWNLOADING"},       {"writing_vaza", "WRITING_VAZA"},
        {"finalizing", "CANONICAL_MERGE"},  {"post_processing", "POST_PROCESSING"}, {"verifying", "UPDATING_METADATA"},
        {"partial", "PARTIAL"},             {"completed", "COMPLETED"},       {"cancelling", "CANCELLING"},
        {"cancelled", "CANCELLED"},
    };
    for (const auto& [name, state] : TABLE) {
        if (name == stage) {
            return std::string(state);
        }
    }
    return current;
}

core::Json FirstGenerationDownloadJob::relay(const core::Json& report) {
    core::Json mapping = report.is_object() ? report : core::Json::object();
    const auto stage_value = mapping.find("stage");
    std::string stage = stage_value != mapping.end() && stage_value->is_string() ? stage_value->get<std::string>() : "";
    if (stage == "partial") {
        last_partial_ = mapping;
    }
    if (token_.is_cancelled()) {
        mapping["stage"] = "cancelling";
        mapping["speed"] = "Cancelling...";
        return mapping;
    }
    const double elapsed =
        std::max(0.2, std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
    const std::int64_t downloaded = whole(mapping, "downloaded_bytes", 0);
    largest_downloaded_ = std::max(largest_downloaded_, downloaded);
    const std::int64_t expected = std::max(whole(mapping, "expected_bytes", expected_), downloaded);
    const std::int64_t remaining = std::max<std::int64_t>(0, whole(mapping, "remaining_bytes", expected - downloaded));
    const double rate = downloaded > 0 ? static_cast<double>(downloaded) / elapsed : 0.0;
    mapping["expected_bytes"] = expected;
    mapping["remaining_bytes"] = remaining;
    mapping["downloaded_size"] = storage::format_bytes(static_cast<double>(downloaded));
    mapping["remaining_size"] = storage::format_bytes(static_cast<double>(remaining));
    mapping["speed"] = rate > 0 ? storage::format_bytes(rate) + "/s" : std::string("Starting...");
    mapping["eta"] = rate > 0 && remaining > 0 ? storage::format_duration(static_cast<double>(remaining) / rate)
                     : remaining == 0          ? std::string("0m 0s")
                                               : std::string("Calculating...");
    if (expected > 0) {
        mapping["percent"] = static_cast<std::int64_t>(
            std::floor(std::min(100.0, static_cast<double>(downloaded) / static_cast<double>(expected) * 100.0)));
    }
    if (stage == "completed") {
        stage = "post_processing";
        mapping["stage"] = stage;
    }
    set_state(state_from_stage(stage, state()));
    return mapping;
}

void FirstGenerationDownloadJob::cancel(const ProgressMappingCallback& progress) {
    if (cancel_requested_.exchange(true)) {
        return;
    }
    first_generation_download_job_logger()->info("Historical-data download cancellation requested");
    set_state("CANCELLING");
    token_.cancel();
    if (progress) {
        const std::int64_t expected = expected_bytes();
        progress(core::Json{{"percent", nullptr},
                            {"stage", "cancelling"},
                            {"downloaded_bytes", 0},
                            {"expected_bytes", expected},
                            {"remaining_bytes", 0},
                            {"downloaded_size", "0 B"},
                            {"remaining_size", "Calculating..."},
                            {"eta", "Calculating..."},
                            {"speed", "Cancelling..."}});
    }
}

void FirstGenerationDownloadJob::execute(const DownloadJobEvents& events) {
    started_ = std::chrono::steady_clock::now();
    expected_ = expected_bytes();
    set_state("PLANNING");
    if (request_.repository == nullptr) {
        throw std::invalid_argument("A repository is required to download historical data.");
    }
    request_.repository->ensure_storage_available();
    if (events.progress) {
        events.progress(core::Json{{"percent", 0},
                                   {"stage", "connecting"},
                                   {"downloaded_bytes", 0},
                                   {"expected_bytes", expected_},
                                   {"remaining_bytes", expected_},
                                   {"downloaded_size", "0 B"},
                                   {"remaining_size", storage::format_bytes(static_cast<double>(expected_))},
                                   {"eta", "Calculating..."},
                                   {"speed", "Starting..."}});
    }

    set_state("DOWNLOADING");
    auto provider = request_.data_provider ? request_.data_provider : data_providers::get_data_provider(request_.provider);
    data_providers::DataProviderRegistry registry;
    registry.register_provider(provider);
    acquisition::AcquisitionRequest acquisition;
    acquisition.repository = request_.repository;
    acquisition.market_id = core::MarketId::UNKNOWN;
    acquisition.exchange_id = core::ExchangeId::UNKNOWN;
    acquisition.symbol_id = request_.symbol;
    acquisition.provider_id = request_.provider;
    acquisition.timeframe = request_.timeframe;
    acquisition.data_type = core::ascii_lower(request_.dataset_type) == "tick" ? acquisition::AcquisitionDataType::TICK
                                                                              : acquisition::AcquisitionDataType::CANDLE;
    acquisition.start_datetime = *request_.start_datetime;
    acquisition.end_datetime = *request_.end_datetime;
    acquisition.options = {{"provider_symbol", request_.symbol}};
    acquisition::AcquisitionJob job(std::move(acquisition), &registry);
    const acquisition::AcquisitionResult result = job.run(
        [this, &events](const core::Json& report) {
            core::Json mapping = relay(report);
            if (events.progress) {
                events.progress(mapping);
            }
        },
        &token_, true);

    const std::string status = core::ascii_lower(core::enum_text(result.status));
    const bool partial = status == "partial";
    if (token_.is_cancelled()) {
        throw std::runtime_error("Historical-data download was cancelled.");
    }
    if (!result.success) {
        throw std::runtime_error(result.errors.empty() ? std::string("Historical data acquisition failed.")
                                                       : joined(result.errors));
    }
    if (!result.vaza.selected_path) {
        throw std::runtime_error("Downloaded dataset file was not created.");
    }
    set_state("REFRESHING_LIBRARY");
    const std::int64_t expected = std::max(largest_downloaded_, expected_);
    core::Json verifying{{"percent", 100},
                         {"stage", "verifying"},
                         {"downloaded_bytes", largest_downloaded_},
                         {"expected_bytes", expected},
                         {"remaining_bytes", 0},
                         {"downloaded_size", storage::format_bytes(static_cast<double>(largest_downloaded_))},
                         {"remaining_size", "0 MB"},
                         {"eta", "0m 0s"},
                         {"speed", "Checking published dataset..."}};
    if (events.progress) {
        events.progress(verifying);
    }
    core::Json final_mapping = verifying;
    final_mapping["stage"] = partial ? "partial" : "completed";
    std::error_code size_error;
    const auto size = std::filesystem::file_size(*result.vaza.selected_path, size_error);
    final_mapping["final_file_bytes"] = size_error ? 0 : static_cast<std::int64_t>(size);
    final_mapping["speed"] = partial ? "Incomplete - resume available" : "Complete";
    core::Json missing = core::Json::array();
    if (partial) {
        const auto found = result.output_metadata.find("missing_ranges");
        if (found != result.output_metadata.end() && found->second.is_array()) {
            missing = found->second;
        }
    } else if (last_partial_ && last_partial_->contains("missing_ranges")) {
        missing = last_partial_->at("missing_ranges");
    }
    final_mapping["missing_ranges"] = std::move(missing);
    if (events.progress) {
        events.progress(final_mapping);
    }
    set_state(partial ? "PARTIAL" : "COMPLETED");
    if (events.finished) {
        events.finished(request_.symbol);
    }
}

void FirstGenerationDownloadJob::run(const DownloadJobEvents& events) noexcept {
    bool ended = false;
    DownloadJobEvents watched = events;
    watched.finished = [&](const std::string& symbol) {
        ended = true;
        if (events.finished) {
            events.finished(symbol);
        }
    };
    std::string failure_text = "Historical data acquisition failed.";
    try {
        execute(watched);
        return;
    } catch (const std::exception& failure) {
        failure_text = failure.what();
    } catch (...) {
    }
    if (ended) {
        first_generation_download_job_logger()->error("Download of {} failed after its outcome was reported.", request_.symbol);
        return;
    }
    try {
        if (token_.is_cancelled()) {
            set_state("CANCELLED");
            const std::int64_t largest = largest_downloaded_;
            if (events.progress) {
                events.progress(core::Json{{"percent", nullptr},
                                           {"stage", "cancelled"},
                                           {"downloaded_bytes", largest},
                                           {"expected_bytes", std::max(largest, expected_)},
                                           {"remaining_bytes", 0},
                                           {"downloaded_size", storage::format_bytes(static_cast<double>(largest))},
                                           {"remaining_size", "0 B"},
                                           {"eta", "0m 0s"},
                                           {"speed", "Cancelled"}});
            }
            first_generation_download_job_logger()->info("Historical-data download cancelled successfully");
            if (events.cancelled) {
                events.cancelled(request_.symbol);
            }
            return;
        }
        set_state("FAILED");
        if (events.failed) {
            events.failed(failure_text);
        }
    } catch (...) {
        first_generation_download_job_logger()->error("Download of {}: the outcome receiver failed.", request_.symbol);
    }
}

}  // namespace tav::providers
