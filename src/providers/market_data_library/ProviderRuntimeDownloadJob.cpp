// providers/market_data_library/ProviderRuntimeDownloadJob.cpp
#include "providers/market_data_library/ProviderRuntimeDownloadJob.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/AsciiTitleCase.hpp"
#include "core/EnumText.hpp"
#include "core/Log.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers {
namespace {

constexpr const char* EXECUTION_FAILED = "Provider runtime execution failed.";
constexpr const char* RESUME_SENTENCE = "Validated chunks were preserved. Start the same download again to resume.";

const std::shared_ptr<spdlog::logger>& provider_runtime_download_job_logger() {
    static const auto instance = core::get_logger("tav.providers.downloads");
    return instance;
}

std::string utc_now_text() {
    return iso_text(storage::RecordTimestamp::aware(std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now())));
}

std::int64_t whole_metadata(const storage::MetadataMap& metadata, std::string_view key) {
    const auto found = metadata.find(key);
    if (found == metadata.end()) {
        return 0;
    }
    return json_whole_number(found->second).value_or(0);
}

std::string spaced(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

std::string provider_runtime_download_job_joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (const auto& text : texts) {
        if (!out.empty()) {
            out += separator;
        }
        out += text;
    }
    return out;
}

std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}

}  // namespace

ProviderRuntimeDownloadJob::ProviderRuntimeDownloadJob(HistoricalDataManager& manager, PlannedDownload planned,
                                                       std::shared_ptr<const ProviderCredentialResolver> credential_resolver,
                                                       std::shared_ptr<ProviderRateLimitManager> rate_limiter)
    : manager_(manager),
      planned_(std::move(planned)),
      credential_resolver_(std::move(credential_resolver)),
      rate_limiter_(std::move(rate_limiter)),
      symbol_(planned_.plan.request.canonical_symbol_id()) {}

core::Json ProviderRuntimeDownloadJob::mapping(std::string stage, std::string downloaded, std::string remaining,
                                               std::string eta, std::string speed) const {
    return core::Json{{"percent", last_percent_.load()},  {"stage", std::move(stage)},
                      {"downloaded_size", std::move(downloaded)}, {"remaining_size", std::move(remaining)},
                      {"eta", std::move(eta)},                {"speed", std::move(speed)}};
}

void ProviderRuntimeDownloadJob::cancel(const ProgressMappingCallback& progress) {
    token_.cancel();
    if (progress) {
        progress(mapping("cancelling", "0 B", "Calculating...", "Calculating...", "Cancelling..."));
    }
}

core::Json ProviderRuntimeDownloadJob::relay(const ProviderExecutionProgress& event) {
    const std::int64_t last = last_percent_.load();
    const std::int64_t percent =
        event.percent && std::isfinite(*event.percent) ? static_cast<std::int64_t>(std::trunc(*event.percent)) : last;
    const std::int64_t shown = std::max(last, std::min<std::int64_t>(99, percent));
    last_percent_.store(shown);

    const std::int64_t chunk_current = whole_metadata(event.metadata, "chunk_current");
    const std::int64_t chunk_total = whole_metadata(event.metadata, "chunk_total");
    std::string message = event.message.empty() ? std::string("Running...") : event.message;
    if (chunk_current != 0 && chunk_total != 0) {
        message += " Chunk " + std::to_string(chunk_current) + " of " + std::to_string(chunk_total) + ".";
    }
    std::string stage = core::ascii_lower(spaced(core::enum_text(event.stage)));
    if (event.stage == ProviderRuntimeStage::COMPLETED) {
        stage = "post_processing";
        message = "Provider transfer complete; processing downloaded data.";
    }
    core::Json out = mapping(std::move(stage),
                             storage::format_bytes(static_cast<double>(whole_metadata(event.metadata, "bytes_downloaded"))),
                             "Calculating...", "Calculating...", std::move(message));
    out["chunk_current"] = chunk_current;
    out["chunk_total"] = chunk_total;
    // Bytes, speed and the time left as the hours arrive, from what the provider reports.
    const std::int64_t bytes = whole_metadata(event.metadata, "bytes_downloaded");
    const std::int64_t expected = whole_metadata(event.metadata, "bytes_expected");
    const std::int64_t hours_done = whole_metadata(event.metadata, "hours_done");
    const std::int64_t hours_planned = whole_metadata(event.metadata, "hours_planned");
    if (bytes > 0 || hours_done > 0) {
        const double elapsed =
            std::max(0.2, std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count());
        const double rate = static_cast<double>(bytes) / elapsed;
        // Without bytes yet (closed or empty hours so far) the moment's own words say more than a rate.
        if (rate > 0) {
            out["speed"] = storage::format_bytes(rate) + "/s";
        }
        if (expected > bytes) {
            out["remaining_size"] = storage::format_bytes(static_cast<double>(expected - bytes));
        }
        if (hours_planned > 0) {
            out["hours_done"] = hours_done;
            out["hours_planned"] = hours_planned;
            const std::int64_t hours_left = std::max<std::int64_t>(0, hours_planned - hours_done);
            if (hours_done >= hours_planned) {
                out["eta"] = "0m 0s";
            } else if (hours_done > 0) {
                out["eta"] = storage::format_duration(elapsed * static_cast<double>(hours_left) /
                                                      static_cast<double>(hours_done));
            }
            // What is left in hour files, from the same count as the time left: a
            // byte estimate made before the real hour sizes were known says less, and
            // a time left never stands beside a remainder still "Calculating...".
            out["remaining_size"] = hours_left == 0 ? std::string("0 B")
                                                    : std::to_string(hours_left) + " of " +
                                                          std::to_string(hours_planned) + " hour files";
        }
    }
    // While the provider waits (a busy server, an hour retried), the row says what for.
    if (const auto waiting = event.metadata.find("waiting_for");
        waiting != event.metadata.end() && waiting->second.is_string() && !waiting->second.get<std::string>().empty()) {
        out["stage"] = "waiting";
        out["speed"] = "Waiting for " + waiting->second.get<std::string>();
    }
    return out;
}

bool ProviderRuntimeDownloadJob::request_reauthentication(const Events& events, const std::string& provider_id) {
    auto request = std::make_shared<ProviderReauthenticationRequest>();
    if (events.reauthentication_required) {
        events.reauthentication_required(provider_id, request);
    }
    while (!request->wait_for(REAUTHENTICATION_POLL)) {
        if (token_.is_cancelled()) {
            return false;
        }
    }
    return request->accepted() && !token_.is_cancelled();
}

storage::MetadataMap ProviderRuntimeDownloadJob::checkpoint_metadata() const {
    const storage::MetadataMap status = manager_.download_checkpoint_status(planned_.plan);
    const auto resumable = status.find("resumable");
    const bool is_resumable = resumable != status.end() && resumable->second.is_boolean() ? resumable->second.get<bool>()
                              : resumable != status.end() ? json_whole_number(resumable->second).value_or(0) != 0
                                                          : false;
    return {{"resumable", is_resumable},
            {"chunks_completed", whole_metadata(status, "completed_windows")},
            {"chunks_total", std::max<std::int64_t>(1, static_cast<std::int64_t>(planned_.plan.windows.size()))},
            {"publication_result", "not_published"},
            {"finished_at", utc_now_text()}};
}

void ProviderRuntimeDownloadJob::record_cancelled() {
    // Stopped while its conversion rates were prepared, the data itself is in the library already.
    const char* publication = primary_registered_ ? "published_without_conversion" : "not_published";
    provider_runtime_download_job_logger()->info(
        "Download of {} was cancelled{}.", symbol_,
        primary_registered_ ? " while its conversion rates were prepared; the data itself is in the library" : "");
    manager_.update_download_status(planned_.serial, DownloadLifecycleStatus::CANCELLED,
                                    {{"publication_result", publication}, {"finished_at", utc_now_text()}});
}

void ProviderRuntimeDownloadJob::end(const std::function<void(const std::string&)>& terminal, const std::string& text) {
    // Marked first: a receiver that throws must not earn the run a second terminal event.
    ended_ = true;
    if (terminal) {
        terminal(text);
    }
}

void ProviderRuntimeDownloadJob::run(const Events& events) noexcept {
    try {
        execute(events);
        return;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (ended_) {
            provider_runtime_download_job_logger()->error("Download of {} failed after its outcome was reported: {}", symbol_, failure_text(failure));
            return;
        }
        try {
            fail(events, failure_text(failure));
            return;
        } catch (...) {
            provider_runtime_download_job_logger()->error("Download of {} failed while its failure was recorded: {}", symbol_,
                            failure_text(std::current_exception()));
        }
    }
    if (!ended_) {
        try {
            end(events.failed, EXECUTION_FAILED);
        } catch (...) {
            provider_runtime_download_job_logger()->error("Download of {}: the failure receiver failed.", symbol_);
        }
    }
}

void ProviderRuntimeDownloadJob::fail(const Events& events, const std::string& text) {
    if (token_.is_cancelled()) {
        record_cancelled();
        if (events.progress) {
            events.progress(mapping("cancelled", "0 B", "0 B", "0m 0s", "Cancelled"));
        }
        end(events.cancelled, symbol_);
        return;
    }
    const std::string message = text.empty() ? std::string(EXECUTION_FAILED) : text;
    storage::MetadataMap metadata = checkpoint_metadata();
    metadata["errors"] = core::Json::array({message});
    manager_.update_download_status(planned_.serial, DownloadLifecycleStatus::FAILED, metadata);
    if (events.progress) {
        events.progress(mapping("failed", "0 B", "Calculating...", "Calculating...", "Failed"));
    }
    end(events.failed, message);
}

void ProviderRuntimeDownloadJob::execute(const Events& events) {
    manager_.update_download_status(planned_.serial, DownloadLifecycleStatus::RUNNING);

    ProviderRuntimeOptions options;
    options.credential_resolver = credential_resolver_;
    options.rate_limiter = rate_limiter_;
    options.authentication_recovery = [this, &events](const std::string& provider_id) {
        return request_reauthentication(events, provider_id);
    };
    // The manager outlives the job, so the runtime may borrow its registry.
    std::shared_ptr<const ProviderRegistry> registry(std::shared_ptr<void>{}, &manager_.provider_registry());
    ProviderRuntime runtime(std::move(registry), std::move(options));
    const ProviderRuntimeExecutionResult result = runtime.execute_plan(
        planned_.plan,
        [this, &events](const ProviderExecutionProgress& event) {
            core::Json out = relay(event);
            if (events.progress) {
                events.progress(out);
            }
        },
        &token_);

    const bool publishable = result.success();
    const bool cancelled = result.status == ProviderRuntimeResultStatus::CANCELLED;
    authoritative_status_ = std::string(core::enum_text(result.status));
    if (result.status == ProviderRuntimeResultStatus::PARTIAL && result.result) {
        const auto metrics = result.result->metadata.find("acquisition_metrics");
        partial_metrics_ = metrics != result.result->metadata.end() && metrics->second.is_object() ? metrics->second
                                                                                                   : core::Json::object();
    }

    if (publishable) {
        if (token_.is_cancelled()) {
            throw std::runtime_error("Historical download was cancelled before publication.");
        }
        if (events.progress) {
            events.progress(mapping("validating_and_publishing", "Calculating...", "Calculating...", "Calculating...",
                                    "Validating and publishing..."));
        }
        (void)manager_.publish_download_result(planned_, result, &token_, [this, &events](const core::Json& report) {
            core::Json out = report.is_object() ? report : core::Json::object();
            const auto stage = out.find("stage");
            const std::string stage_text =
                stage != out.end() && stage->is_string() ? stage->get<std::string>() : std::string("finalizing");
            if (stage_text == "conversion_preparation") {
                // The data itself is registered by now; what follows only prepares its conversion rates.
                primary_registered_ = true;
            }
            out["speed"] = core::ascii_title_case(spaced(stage_text));
            out["downloaded_size"] = "Primary transfer complete";
            out["remaining_size"] = "Finalization in progress";
            out["eta"] = "Measuring...";
            // A download of conversion rates says what it fetches and why, and how far it is.
            if (const auto message = out.find("message"); message != out.end() && message->is_string()) {
                out["speed"] = *message;
                const std::int64_t bytes = json_whole_number(out.value("bytes_downloaded", core::Json(0))).value_or(0);
                out["downloaded_size"] = storage::format_bytes(static_cast<double>(bytes));
                const std::int64_t done = json_whole_number(out.value("hours_done", core::Json(0))).value_or(0);
                const std::int64_t planned = json_whole_number(out.value("hours_planned", core::Json(0))).value_or(0);
                if (planned > 0) {
                    out["remaining_size"] = std::to_string(std::max<std::int64_t>(0, planned - done)) + " of " +
                                            std::to_string(planned) + " hour files";
                }
            }
            if (events.progress) {
                events.progress(out);
            }
        });
    }

    const std::int64_t bytes = result.result ? result.result->statistics.bytes_downloaded : 0;
    if (publishable) {
        last_percent_.store(100);
    }
    const bool settled = publishable || cancelled;
    const char* speed = result.status == ProviderRuntimeResultStatus::COMPLETED ? "Completed"
                        : result.status == ProviderRuntimeResultStatus::PARTIAL ? "Incomplete - resume available"
                        : cancelled                                             ? "Cancelled"
                                                                                : "Failed";
    if (events.progress) {
        events.progress(mapping(authoritative_status_, storage::format_bytes(static_cast<double>(bytes)),
                                settled ? "0 B" : "Calculating...", settled ? "0m 0s" : "Calculating...", speed));
    }

    if (publishable) {
        end(events.finished, symbol_);
        return;
    }
    if (cancelled) {
        record_cancelled();
        end(events.cancelled, symbol_);
        return;
    }
    const ProviderExecutionDiagnostics diagnostics = result.diagnostics.value_or(ProviderExecutionDiagnostics{});
    storage::MetadataMap metadata = checkpoint_metadata();
    const bool resumable = metadata.at("resumable").get<bool>();
    core::Json errors = core::Json::array();
    for (const auto& error : diagnostics.errors) {
        errors.push_back(error);
    }
    metadata["errors"] = std::move(errors);
    metadata["retry_count"] = diagnostics.retry_count;
    const auto category = diagnostics.metadata.find("failure_category");
    failure_category_ =
        category != diagnostics.metadata.end() && category->second.is_string() ? category->second.get<std::string>()
                                                                                : std::string();
    metadata["failure_category"] = failure_category_;
    metadata["reauthentication_count"] = whole_metadata(diagnostics.metadata, "reauthentication_count");
    manager_.update_download_status(planned_.serial, DownloadLifecycleStatus::FAILED, metadata);
    std::string message = diagnostics.errors.empty() ? std::string(EXECUTION_FAILED) : provider_runtime_download_job_joined(diagnostics.errors, "; ");
    if (resumable) {
        message += "\n\n";
        message += RESUME_SENTENCE;
    }
    end(events.failed, message);
}

}  // namespace tav::providers
