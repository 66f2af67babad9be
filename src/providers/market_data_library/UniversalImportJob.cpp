// providers/market_data_library/UniversalImportJob.cpp
#include "providers/market_data_library/UniversalImportJob.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/Log.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"

namespace tav::providers {
namespace {

const std::shared_ptr<spdlog::logger>& universal_import_job_logger() {
    static const auto instance = core::get_logger("tav.providers.imports");
    return instance;
}

}  // namespace

UniversalImportJob::UniversalImportJob(HistoricalDataManager& manager, imports::ImportSource source,
                                       std::optional<imports::ImportOptions> options, imports::ImportSession* session)
    : manager_(manager), source_(std::move(source)), options_(std::move(options)), session_(session) {}

core::Json UniversalImportJob::relay(const core::Json& report) {
    core::Json mapping = report.is_object() ? report : core::Json::object();
    std::int64_t raw = last_percent_;
    if (const auto found = mapping.find("percent"); found != mapping.end()) {
        raw = json_whole_number(*found).value_or(0);
    }
    raw = std::clamp<std::int64_t>(raw, 0, 100);
    last_percent_ = std::max(last_percent_, raw);
    mapping["percent"] = last_percent_;

    const auto stage_value = mapping.find("stage");
    const std::string stage =
        stage_value != mapping.end() && stage_value->is_string() ? stage_value->get<std::string>() : std::string();
    if (stage == "completed" || (stage == "importing" && raw == 100)) {
        mapping["stage"] = "validating_and_publishing";
        if (!mapping.contains("validation_task")) {
            mapping["validation_task"] = "Validating and publishing imported data";
        }
    }
    return mapping;
}

void UniversalImportJob::run(const Events& events) noexcept {
    bool ended = false;
    try {
        ImportRun run;
        run.options = options_;
        run.register_dataset = true;
        run.session = session_;
        run.cancellation_token = &token_;
        run.progress_callback = [this, &events](const core::Json& report) {
            core::Json mapping = relay(report);
            if (events.progress) {
                events.progress(mapping);
            }
        };
        const imports::ImportResult result = manager_.run_import(source_, run);
        if (result.success && events.progress) {
            events.progress(core::Json{{"percent", 100},
                                       {"stage", "completed"},
                                       {"validation_task", "Repository update and verification complete"}});
        }
        ended = true;
        if (events.finished) {
            events.finished(result);
        }
    } catch (const std::exception& failure) {
        if (ended) {
            universal_import_job_logger()->error("Import of {} failed after its outcome was reported: {}", source_.display_name,
                            failure.what());
            return;
        }
        ended = true;
        try {
            if (events.failed) {
                events.failed(failure.what());
            }
        } catch (...) {
            universal_import_job_logger()->error("Import of {}: the failure receiver failed.", source_.display_name);
        }
    } catch (...) {
        if (!ended && events.failed) {
            try {
                events.failed("Import failed.");
            } catch (...) {
                universal_import_job_logger()->error("Import of {}: the failure receiver failed.", source_.display_name);
            }
        }
    }
}

}  // namespace tav::providers
