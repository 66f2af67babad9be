// providers/historical_data_manager/FxcpSourceAcquirer.cpp
#include "providers/historical_data_manager/FxcpSourceAcquirer.hpp"

#include <algorithm>
#include <exception>
#include <tuple>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/FileNames.hpp"
#include "core/IsoTime.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/forex_conversion_pack.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/auxiliary_data_contract.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers {

namespace fs = std::filesystem;

namespace {

std::string iso(core::UtcTime instant) { return core::format_iso_utc(instant, core::IsoPrecision::AUTO); }

core::Json contract_map() {
    const storage::AuxiliaryTickContract& contract = storage::DUKASCOPY_AUXILIARY_TICK_CONTRACT;
    return {{"data_type", "TICK"},
            {"provider_timeframe", contract.provider_timeframe},
            {"expected_output_resolution", contract.expected_output_resolution},
            {"artifact_selector", contract.artifact_selector},
            {"consumer_resolution", contract.consumer_resolution}};
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        out += (out.empty() ? "" : "; ") + text;
    }
    return out;
}

core::UtcTime floored(core::UtcTimeNs value) { return instruments::normalize_fxcp_coverage_boundary(value); }

std::int64_t whole_metadata(const storage::MetadataMap& metadata, std::string_view key) {
    const auto found = metadata.find(key);
    return found == metadata.end() ? 0 : json_whole_number(found->second).value_or(0);
}

//! What a download of conversion rates tells the download it serves: which
//! pair, over which days and why they reach back before the data, how many
//! hours are in and how many bytes.
core::Json acquisition_report(const std::string& pair, core::UtcTime start, core::UtcTime end,
                              const ProviderExecutionProgress& event) {
    const std::string first_day = iso(start).substr(0, 10);
    const std::string last_day = iso(end).substr(0, 10);
    core::Json report{{"stage", "conversion_preparation"},
                      {"status", "acquiring"},
                      {"percent", 99},
                      {"symbol", pair},
                      {"message", "Fetching " + pair + " conversion rates for " + first_day + " to " + last_day +
                                      ": from a week before the data, so the rate in force when it starts is known"},
                      {"bytes_downloaded", whole_metadata(event.metadata, "bytes_downloaded")}};
    const std::int64_t planned = whole_metadata(event.metadata, "hours_planned");
    if (planned > 0) {
        report["hours_done"] = whole_metadata(event.metadata, "hours_done");
        report["hours_planned"] = planned;
    }
    return report;
}

}  // namespace

core::Json validate_fxcp_source(const fs::path& path, std::string_view pair, core::UtcTime start, core::UtcTime end) {
    const storage::VAZAPublicationSummary summary =
        storage::validate_vaza_publication(path, pair, FXCP_SOURCE_PROVIDER_NAME);
    if (summary.actual_tick_count <= 0) {
        throw core::ValueError("Auxiliary VAZA contains no Tick observations.");
    }
    const auto file_start = instruments::fxcp_boundary_from_text(summary.start_timestamp);
    const auto file_end = instruments::fxcp_boundary_from_text(summary.end_timestamp);
    if (!file_start || *file_start > start) {
        throw core::ValueError("Auxiliary VAZA coverage starts after the causal acquisition interval: " +
                               summary.start_timestamp + " > " + iso(start) + ".");
    }
    if (!file_end || *file_end < end) {
        throw core::ValueError("Auxiliary VAZA coverage ends before the requested conversion interval: " +
                               summary.end_timestamp + " < " + iso(end) + ".");
    }
    storage::OVTBinaryReader reader(path);
    reader.open();
    const std::string resolution = storage::vaza_semantic_resolution(reader.metadata(), path);
    if (!core::ascii_iequals(resolution, storage::TICK_SEMANTIC_RESOLUTION)) {
        throw core::ValueError("Auxiliary conversion source contract mismatch: source=" + std::string(pair) +
                               "; requested semantic type=TICK; provider timeframe=M1; produced semantic resolution=" +
                               (resolution.empty() ? std::string("missing") : resolution) +
                               "; expected semantic resolution=Tick.");
    }
    return {{"path", path.string()},
            {"symbol", summary.symbol},
            {"provider", summary.provider},
            {"header_tick_count", summary.header_tick_count},
            {"metadata_tick_count", summary.metadata_tick_count},
            {"actual_tick_count", summary.actual_tick_count},
            {"index_count", summary.index_count},
            {"start_timestamp", summary.start_timestamp},
            {"end_timestamp", summary.end_timestamp},
            {"semantic_resolution", std::string(storage::TICK_SEMANTIC_RESOLUTION)}};
}

std::optional<fs::path> find_fxcp_source(const fs::path& root, std::string_view pair, core::UtcTime start,
                                         core::UtcTime end) {
    const fs::path folder = core::ascii_iequals(root.filename().string(), "tick") ? root : root / "Tick";
    std::vector<storage::DatasetRecord> records =
        storage::DatasetDiscovery(folder).discover().records_for(pair, FXCP_SOURCE_PROVIDER_NAME);
    std::stable_sort(records.begin(), records.end(), [](const storage::DatasetRecord& a, const storage::DatasetRecord& b) {
        return std::make_tuple(a.coverage.end(), a.dataset_size) > std::make_tuple(b.coverage.end(), b.dataset_size);
    });
    for (const storage::DatasetRecord& record : records) {
        if (record.integrity_status != storage::INTEGRITY_HEALTHY || record.dataset_type != "tick" ||
            !core::ascii_iequals(record.path.extension().string(), ".vaza") || floored(record.coverage.end()) < end) {
            continue;
        }
        try {
            (void)validate_fxcp_source(record.path, pair, start, end);
            return record.path;
        } catch (const std::exception&) {
            // Not usable for this interval; the next candidate may be.
        }
    }
    return std::nullopt;
}

FxcpSourceAcquirer::FxcpSourceAcquirer(std::shared_ptr<const ProviderRegistry> registry,
                                       HistoricalDownloadPlanner planner,
                                       std::optional<fs::path> library_tick_folder, fs::path store_root)
    : registry_(std::move(registry)),
      planner_(std::move(planner)),
      library_tick_folder_(std::move(library_tick_folder)),
      store_root_(std::move(store_root)) {}

fs::path FxcpSourceAcquirer::staging_folder(std::string_view pair) const {
    // The pair names a folder: it must stay one harmless component.
    return store_root_ / "staging" / std::string(FXCP_SOURCE_PROVIDER_ID) / core::sanitize_filename(pair, "pair");
}

instruments::FxcpAcquirer FxcpSourceAcquirer::as_acquirer() const {
    return [acquirer = *this](const std::string& pair, core::UtcTime start, core::UtcTime end,
                              const instruments::FxcpAcquisitionControl& control) {
        return acquirer.acquire_fxcp_source(pair, start, end, &control);
    };
}

instruments::FxcpAcquisition FxcpSourceAcquirer::acquire_fxcp_source(
    const std::string& pair, core::UtcTime start, core::UtcTime end,
    const instruments::FxcpAcquisitionControl* control) const {
    const fs::path staging = staging_folder(pair);
    core::Json diagnostic{{"pair", pair},
                          {"provider_id", FXCP_SOURCE_PROVIDER_ID},
                          {"stage", "auxiliary_acquisition"},
                          {"coverage_start", iso(start)},
                          {"coverage_end", iso(end)},
                          {"staging_root", staging.string()},
                          {"semantic_contract", contract_map()}};
    try {
        storage::DUKASCOPY_AUXILIARY_TICK_CONTRACT.validate(pair);
        if (library_tick_folder_) {
            if (const auto found = find_fxcp_source(*library_tick_folder_, pair, start, end)) {
                diagnostic["status"] = "validated";
                diagnostic["artifact_path"] = found->string();
                diagnostic["validation"] = validate_fxcp_source(*found, pair, start, end);
                return {*found, std::string(FXCP_SOURCE_PROVIDER_ID)};
            }
        }
        if (const auto found = find_fxcp_source(staging, pair, start, end)) {
            diagnostic["status"] = "validated";
            diagnostic["artifact_path"] = found->string();
            diagnostic["validation"] = validate_fxcp_source(*found, pair, start, end);
            return {*found, std::string(FXCP_SOURCE_PROVIDER_ID), "vaza_tick_mid", 0, staging};
        }
        return download(pair, start, end, staging, diagnostic, control);
    } catch (const instruments::FxcpAcquisitionError&) {
        throw;
    } catch (const core::CancelledError&) {
        throw;
    } catch (const std::exception& failure) {
        const std::string message = sanitize_provider_message(failure);
        diagnostic["status"] = "failed";
        diagnostic["message"] = message;
        throw instruments::FxcpAcquisitionError(message, diagnostic);
    }
}

instruments::FxcpAcquisition FxcpSourceAcquirer::download(const std::string& pair, core::UtcTime start,
                                                          core::UtcTime end, const fs::path& staging,
                                                          core::Json& diagnostic,
                                                          const instruments::FxcpAcquisitionControl* control) const {
    const storage::HistoricalDataRequest request(
        std::string(FXCP_SOURCE_PROVIDER_ID), pair, pair, core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL,
        storage::UniversalRecordType::TICK, storage::RecordTimestamp::aware(start),
        storage::RecordTimestamp::aware(end), "M1", staging / "source.vaza",
        {{"internal_fxcp_source", true}, {"expected_semantic_resolution", "Tick"}, {"artifact_selector", "tick_vaza"}});
    const HistoricalDataPlan plan = planner_.plan(request, registry_->get_descriptor(FXCP_SOURCE_PROVIDER_ID));
    if (!plan.diagnostics.valid()) {
        std::vector<std::string> messages;
        for (const PlanningDiagnostic& item : plan.diagnostics.errors()) {
            messages.push_back(item.message);
        }
        throw core::ValueError(messages.empty() ? "FXCP source plan is invalid for " + pair + "." : joined(messages));
    }
    ProviderRuntime runtime(registry_);
    ProviderExecutionProgressCallback relay;
    if (control != nullptr && control->progress) {
        relay = [&](const ProviderExecutionProgress& event) { control->progress(acquisition_report(pair, start, end, event)); };
    }
    const ProviderRuntimeExecutionResult executed =
        runtime.execute_plan(plan, relay, control != nullptr ? &control->cancellation : nullptr);
    if (executed.status == ProviderRuntimeResultStatus::CANCELLED ||
        (control != nullptr && control->cancellation.is_cancelled())) {
        throw core::CancelledError("The download of " + pair + " conversion rates was cancelled.");
    }
    std::vector<std::string> safe;
    for (const std::string& error : executed.result ? executed.result->errors : std::vector<std::string>{}) {
        safe.push_back(sanitize_provider_message(error));
    }
    const std::string status(core::enum_text(executed.status));
    diagnostic["runtime_status"] = status;
    diagnostic["runtime_errors"] = safe;
    if (!executed.success()) {
        throw instruments::FxcpAcquisitionError("FXCP source acquisition failed for " + pair + " (" + status + ")" +
                                                    (safe.empty() ? std::string(".") : ": " + joined(safe)),
                                                diagnostic);
    }
    std::optional<fs::path> produced =
        executed.result ? published_tick_path(executed.result->metadata) : std::optional<fs::path>{};
    if (!produced) {
        produced = find_fxcp_source(staging, pair, start, end);
    }
    if (!produced) {
        throw core::ValueError(executed.status == ProviderRuntimeResultStatus::PARTIAL
                                   ? "FXCP source acquisition was partial and produced no usable VAZA for " + pair + "."
                                   : "FXCP source acquisition produced no VAZA for " + pair + ".");
    }
    diagnostic["validation"] = validate_fxcp_source(*produced, pair, start, end);
    diagnostic["status"] = "validated";
    diagnostic["artifact_path"] = produced->string();
    const std::int64_t bytes = executed.result ? executed.result->statistics.bytes_downloaded : 0;
    return {*produced, std::string(FXCP_SOURCE_PROVIDER_ID), "vaza_tick_mid",
            static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)), staging};
}

}  // namespace tav::providers
