// providers/market_data_library/ImportFlowText.cpp
#include "providers/market_data_library/ImportFlowText.hpp"

#include "providers/imports/ImportSession.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/EnumText.hpp"
#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::providers {
namespace {

using imports::ImportOptions;
using imports::ImportPreflight;
using imports::ImportPreview;
using imports::ImportResult;

//! A value the user would call "there": not null, not empty, not zero, not false.
bool import_flow_text_present(const core::Json& value) {
    if (value.is_null()) return false;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

//! Text as it is, numbers in their shortest form, lists joined by ", ".
std::string display_text(const core::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string out;
        for (const core::Json& item : value) {
            if (!import_flow_text_present(item)) continue;
            out += (out.empty() ? "" : ", ") + display_text(item);
        }
        return out;
    }
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_boolean()) {
        return value.dump();
    }
    if (value.is_number_float()) {
        const auto whole = json_whole_number(value);
        return whole && static_cast<double>(*whole) == value.get<double>() ? std::to_string(*whole) : value.dump();
    }
    return value.dump();
}

//! The first present value of `keys`, as display text.
std::optional<std::string> first_text(const core::Json& mapping, std::initializer_list<std::string_view> keys) {
    if (!mapping.is_object()) return std::nullopt;
    for (std::string_view key : keys) {
        const auto found = mapping.find(std::string(key));
        if (found != mapping.end() && import_flow_text_present(*found)) {
            return display_text(*found);
        }
    }
    return std::nullopt;
}

std::string sanitized(std::string_view text) { return sanitize_provider_message(text); }

std::string joined_sanitized(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += sanitized(part);
    }
    return out;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

ImportOptions default_import_options() {
    ImportOptions options;
    options.metadata = core::Json{{"require_explicit_timezone", true}, {"invalid_row_policy", "skip"}};
    return options;
}

std::optional<std::string> reusable_import_profile(const ImportPreview& preview,
                                                   const imports::ImportProfileRegistry& registry) {
    const auto found = preview.detection.metadata.find("header_fingerprint");
    const std::string fingerprint = found != preview.detection.metadata.end() && found->is_string()
                                        ? std::string(core::trim_ascii(found->get_ref<const std::string&>()))
                                        : std::string();
    // Without a fingerprint there is nothing to recognise the file by: a
    // profile saved without one must not be applied to every such file. A
    // matching header is the evidence itself: the files a profile is saved
    // for are those the detection was unsure of, so its confidence is no gate.
    if (fingerprint.empty()) {
        return std::nullopt;
    }
    const auto matches = registry.find_by_fingerprint(fingerprint);
    if (matches.empty()) {
        return std::nullopt;
    }
    return matches.front().profile_id;
}

bool simple_details_trusted(const ImportPreview& preview, const ImportPreflight& preflight) {
    const auto flag = preview.detection.metadata.find("mapping_required");
    const bool mapping_required =
        flag != preview.detection.metadata.end() && flag->is_boolean() && flag->get<bool>();
    const auto& missing = preflight.missing_fields;
    return preview.detection.confidence >= imports::FAST_PATH_CONFIDENCE && !mapping_required && !missing.empty() &&
           std::all_of(missing.begin(), missing.end(),
                       [](const std::string& field) { return field == "Symbol" || field == "Timezone"; });
}

SimpleImportDetails resolve_simple_import_details(const ImportPreview& preview, const ImportOptions& options,
                                                  const ImportPreflight& preflight, const ImportQuestion& ask_symbol,
                                                  const ImportQuestion& ask_timezone) {
    SimpleImportDetails unchanged{options, preflight};
    if (!simple_details_trusted(preview, preflight)) {
        return unchanged;
    }
    ImportOptions completed = preflight.options;
    if (contains(preflight.missing_fields, "Symbol")) {
        const std::optional<std::string> answer = ask_symbol ? ask_symbol() : std::nullopt;
        const std::string symbol = answer ? core::ascii_upper(core::trim_ascii(*answer)) : std::string();
        if (symbol.empty()) {
            return unchanged;
        }
        completed.symbol_id = symbol;
        completed.imported_symbol = symbol;
    }
    if (contains(preflight.missing_fields, "Timezone")) {
        const std::optional<std::string> answer = ask_timezone ? ask_timezone() : std::nullopt;
        if (!answer) {
            return unchanged;
        }
        completed.timezone.mode = imports::ImportTimezoneMode::PROVIDER_TIME;
        // A fixed offset is offered by its name ("UTC+02:00 (fixed, ...)"); its zone is "Etc/GMT-2".
        completed.timezone.timezone_name = imports::zone_of_choice(*answer);
    }
    ImportPreflight rebuilt = imports::build_import_preflight(preview, completed);
    return {std::move(completed), std::move(rebuilt)};
}

std::string import_queued_label(std::string_view source_name) {
    return "Current file: " + std::string(source_name) +
           "\nCurrent stage: queued validation\nRecords processed: waiting for import engine";
}

ImportProgressView import_progress_view(const core::Json& payload, std::string_view source_name) {
    ImportProgressView view;
    if (payload.is_object()) {
        if (const auto found = payload.find("percent"); found != payload.end()) {
            view.percent = static_cast<int>(std::clamp<std::int64_t>(json_whole_number(*found).value_or(0), 0, 100));
        }
    }
    const std::string stage = status_text(first_text(payload, {"stage", "status"}).value_or("importing"));
    const std::string records =
        first_text(payload, {"records_processed", "rows", "record_count"}).value_or("calculating");
    const std::string eta = first_text(payload, {"eta", "estimated_remaining"}).value_or("Not available");
    const std::string task = first_text(payload, {"validation_task", "task"}).value_or(stage);
    view.label = "Current file: " + std::string(source_name) + "\nCurrent stage: " + stage +
                 "\nRecords processed: " + records + "\nCurrent validation task: " + sanitized(task) +
                 "\nEstimated remaining: " + eta + "\nRepository update occurs after validation succeeds.";
    return view;
}

ImportProgressView import_preview_progress_view(const core::Json& payload, std::string_view source_name) {
    ImportProgressView view;
    view.percent = -1;
    view.label = "Reading " + sanitized(std::string(source_name)) + "...";
    if (!payload.is_object()) {
        return view;
    }
    const auto number = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = payload.find(key);
        return found != payload.end() ? json_whole_number(*found) : std::nullopt;
    };
    if (const auto percent = number("percent")) {
        view.percent = static_cast<int>(std::clamp<std::int64_t>(*percent, 0, 100));
    }
    const auto member = number("member");
    const auto count = number("member_count");
    if (member && count && *count > 1) {
        view.label += "\nFile " + std::to_string(*member) + " of " + std::to_string(*count);
        const std::string name = first_text(payload, {"current_member"}).value_or("");
        if (!name.empty()) {
            view.label += ": " + sanitized(name);
        }
    }
    return view;
}

std::string import_status_text(const ImportResult& result) {
    return status_text(core::enum_text(result.status));
}

ImportOutcomeMessage import_success_message(const ImportResult& result, std::string_view storage_path) {
    const core::Json& statistics = result.statistics;
    const std::string symbols = first_text(statistics, {"symbols", "symbol", "imported_symbol"}).value_or("Unknown");
    const std::string type = first_text(statistics, {"data_type"}).value_or("");
    const std::string type_text = type == "tick" ? "Ticks" : type == "candle" ? "Candles" : "Unknown";
    const std::string timeframe = first_text(statistics, {"timeframe"}).value_or("Unknown");
    const std::string records = first_text(statistics, {"record_count", "rows"}).value_or("Unknown");
    const std::string skipped = first_text(statistics, {"rows_rejected"}).value_or("0");
    const std::string coverage = first_text(statistics, {"coverage", "date_range"}).value_or("Unknown");
    std::string text = "Symbol: " + symbols + "\nData type: " + type_text + "\nTimeframe: " + timeframe +
                       "\nRows stored: " + records + "\nRows skipped: " + skipped;
    // Rows that repeat another row exactly are stored once: the counts add up to the rows read.
    if (const std::string duplicates = first_text(statistics, {"exact_duplicates"}).value_or("0"); duplicates != "0") {
        text += "\nDuplicate rows dropped: " + duplicates;
    }
    text += "\nRange: " + coverage;
    const std::string skipped_warning = imports::skipped_rows_warning(statistics);
    if (!skipped_warning.empty()) {
        text += "\n" + sanitized(skipped_warning);
    }
    return {"Import Completed", "Import result: " + import_status_text(result) + ".",
            text + "\nRepository location: " + std::string(storage_path) +
                "\nReady for Replay: select the dataset in the setup window's dataset list."};
}

namespace {

//! The advice when the disk under the workspace has no room: nothing in the file is at fault.
constexpr std::string_view DISK_FULL_RECOVERY =
    "Recovery: free some space on the disk that holds the workspace, then retry. The library was not changed.";

bool says_disk_full(std::string_view error) {
    return error.find(storage::WORKSPACE_DISK_FULL_MESSAGE) != std::string_view::npos ||
           error.find(std::strerror(ENOSPC)) != std::string_view::npos ||
           error.find(std::strerror(EDQUOT)) != std::string_view::npos;
}

}  // namespace

ImportOutcomeMessage import_failure_message(const ImportResult& result) {
    std::string text = joined_sanitized(result.errors, "\n");
    if (text.empty()) {
        text = "Import result: " + import_status_text(result) + ".";
    }
    if (std::any_of(result.errors.begin(), result.errors.end(), says_disk_full)) {
        return {"Import Failed", std::move(text), std::string(DISK_FULL_RECOVERY)};
    }
    return {"Import Failed", std::move(text),
            "Recovery: check CSV structure, required columns, encoding, timestamp timezone, repository storage and "
            "validation diagnostics. Then retry, fix mapping or open Diagnostics."};
}

std::vector<std::string> import_failure_actions(const ImportResult& result) {
    std::vector<std::string> actions;
    const std::string category = first_text(result.statistics, {"error_category"}).value_or("");
    if (category == "mapping_required" || category == "metadata_required" || category == "timezone_required") {
        actions.emplace_back(FIX_SETTINGS);
    }
    actions.emplace_back(RETRY);
    actions.emplace_back(OPEN_DIAGNOSTICS);
    return actions;
}

ImportOutcomeMessage import_worker_failure_message(std::string_view message) {
    if (says_disk_full(message)) {
        return {"Import Failed", import_failure_text(message), std::string(DISK_FULL_RECOVERY)};
    }
    return {"Import Failed", import_failure_text(message),
            "Recovery: validate the file, fix mapping or encoding issues, check repository storage, then retry or "
            "open Diagnostics."};
}

std::string import_failure_text(std::string_view message) {
    return core::trim_ascii(message).empty() ? std::string("Import failed.") : sanitized(message);
}

std::string import_rows_text(const ImportResult& result) {
    return first_text(result.statistics, {"rows", "record_count"}).value_or("0");
}

std::vector<ImportHistoryRow> import_history_rows(const std::vector<ImportRequestRecord>& records,
                                                  std::string_view replay_zone) {
    std::vector<ImportHistoryRow> rows;
    rows.reserve(records.size());
    for (const ImportRequestRecord& record : records) {
        ImportHistoryRow row;
        row.cells[0] = record.request_id;
        row.cells[1] = record.source.display_name;
        row.cells[2] = record.result ? import_status_text(*record.result) : status_text("planned");
        row.cells[3] = date_text(std::optional<storage::RecordTimestamp>(record.created_at), replay_zone);
        if (record.result) {
            row.cells[4] = first_text(record.result->statistics, {"rows", "record_count"}).value_or("");
            std::vector<std::string> notes = record.result->warnings;
            notes.insert(notes.end(), record.result->errors.begin(), record.result->errors.end());
            row.cells[5] = joined_sanitized(notes, "; ");
        }
        if (row.cells[5].empty()) {
            row.cells[5] = "No diagnostics";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tav::providers
