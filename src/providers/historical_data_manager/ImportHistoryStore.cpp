// providers/historical_data_manager/ImportHistoryStore.cpp
#include "providers/historical_data_manager/ImportHistoryStore.hpp"

#include <string>

#include "core/AtomicFile.hpp"
#include "core/EnumText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/StaleTemporaries.hpp"
#include "providers/imports/ImportProfile.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"

namespace tav::providers {

namespace {

constexpr const char* INVALID_HISTORY = "Saved import history is invalid and was not loaded.";

const core::Json* history_member(const core::Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string history_text(const core::Json& object, const char* key) {
    const core::Json* value = history_member(object, key);
    if (value == nullptr) return {};
    if (!value->is_string()) throw core::ValueError(INVALID_HISTORY);
    return value->get<std::string>();
}

std::vector<std::string> history_texts(const core::Json& object, const char* key) {
    std::vector<std::string> out;
    const core::Json* value = history_member(object, key);
    if (value == nullptr) return out;
    if (!value->is_array()) throw core::ValueError(INVALID_HISTORY);
    for (const core::Json& item : *value) {
        if (!item.is_string()) throw core::ValueError(INVALID_HISTORY);
        out.push_back(item.get<std::string>());
    }
    return out;
}

core::Json history_object(const core::Json& object, const char* key) {
    const core::Json* value = history_member(object, key);
    if (value == nullptr) return core::Json::object();
    if (!value->is_object()) throw core::ValueError(INVALID_HISTORY);
    return *value;
}

//! What the tab and the execution history read of a detection.
core::Json detection_summary(const imports::ImportFormatDetection& detection) {
    core::Json metadata = core::Json::object();
    for (const char* key : {"detected_source", "data_shape"}) {
        if (const auto found = detection.metadata.find(key); found != detection.metadata.end()) {
            metadata[key] = *found;
        }
    }
    return core::Json{{"adapter_id", detection.adapter_id},
                      {"format_id", detection.format_id.text()},
                      {"confidence", detection.confidence},
                      {"metadata", std::move(metadata)}};
}

imports::ImportFormatDetection detection_from_summary(const core::Json& object) {
    imports::ImportFormatDetection detection;
    detection.adapter_id = history_text(object, "adapter_id");
    detection.format_id = history_text(object, "format_id");
    if (const core::Json* confidence = history_member(object, "confidence")) {
        if (!confidence->is_number()) throw core::ValueError(INVALID_HISTORY);
        detection.confidence = confidence->get<double>();
    }
    detection.metadata = history_object(object, "metadata");
    return detection;
}

}  // namespace

core::Json import_record_to_json(const ImportRequestRecord& record) {
    core::Json paths = core::Json::array();
    for (const auto& path : record.source.paths) {
        paths.push_back(path.string());
    }
    core::Json options = imports::options_to_profile_json(record.options);
    options["profile_id"] = record.options.profile_id;
    core::Json result;  // null: the run has no result
    if (record.result) {
        const imports::ImportResult& outcome = *record.result;
        result = core::Json{{"status", std::string(core::enum_text(outcome.status))},
                            {"success", outcome.success},
                            {"warnings", outcome.warnings},
                            {"errors", outcome.errors},
                            {"statistics", outcome.statistics.is_object() ? outcome.statistics
                                                                          : core::Json::object()}};
        if (outcome.detection) {
            result["detection"] = detection_summary(*outcome.detection);
        }
        if (outcome.preview) {
            result["preview"] = core::Json{{"exchange_id", outcome.preview->exchange_id.text()},
                                           {"timeframe", outcome.preview->timeframe}};
        }
    }
    return core::Json{{"request_id", record.request_id},
                      {"created_at", iso_text(record.created_at)},
                      {"source", core::Json{{"display_name", record.source.display_name}, {"paths", paths}}},
                      {"options", std::move(options)},
                      {"result", std::move(result)}};
}

ImportRequestRecord import_record_from_json(const core::Json& object) {
    if (!object.is_object()) throw core::ValueError(INVALID_HISTORY);
    ImportRequestRecord record;
    record.request_id = history_text(object, "request_id");
    const auto created = core::parse_iso_datetime(history_text(object, "created_at"));
    if (!created) throw core::ValueError(INVALID_HISTORY);
    record.created_at = storage::RecordTimestamp::aware(created->utc_us());
    const core::Json source = history_object(object, "source");
    record.source.display_name = history_text(source, "display_name");
    for (const std::string& path : history_texts(source, "paths")) {
        record.source.paths.emplace_back(path);
    }
    const core::Json options = history_object(object, "options");
    record.options = imports::options_from_profile_json(options);
    record.options.profile_id = history_text(options, "profile_id");
    if (const core::Json* saved = history_member(object, "result")) {
        if (!saved->is_object()) throw core::ValueError(INVALID_HISTORY);
        imports::ImportResult result;
        result.status = core::parse_enum_strict<imports::ImportSessionStatus>(history_text(*saved, "status"));
        result.source = record.source;
        if (const core::Json* success = history_member(*saved, "success")) {
            if (!success->is_boolean()) throw core::ValueError(INVALID_HISTORY);
            result.success = success->get<bool>();
        }
        result.warnings = history_texts(*saved, "warnings");
        result.errors = history_texts(*saved, "errors");
        result.statistics = history_object(*saved, "statistics");
        if (const core::Json* detection = history_member(*saved, "detection")) {
            result.detection = detection_from_summary(*detection);
        }
        if (const core::Json* preview = history_member(*saved, "preview")) {
            if (!preview->is_object()) throw core::ValueError(INVALID_HISTORY);
            imports::ImportPreview look;
            if (result.detection) look.detection = *result.detection;
            const std::string exchange = history_text(*preview, "exchange_id");
            look.exchange_id = exchange.empty() ? std::string("unknown") : exchange;
            look.timeframe = history_text(*preview, "timeframe");
            result.preview = std::move(look);
        }
        record.result = std::move(result);
    }
    return record;
}

core::TempNameScheme ImportHistoryStore::temp_name_scheme() { return core::temp_names::hidden_per_process(); }

std::size_t ImportHistoryStore::remove_stale_temporaries() const {
    return core::remove_stale_temporaries_of(path_, temp_name_scheme());
}

void ImportHistoryStore::save(const std::vector<ImportRequestRecord>& records) const {
    core::Json imports = core::Json::array();
    const std::size_t first = records.size() > MAX_RECORDS ? records.size() - MAX_RECORDS : 0;
    for (std::size_t i = first; i < records.size(); ++i) {
        imports.push_back(import_record_to_json(records[i]));
    }
    const core::Json document{{"version", FILE_VERSION}, {"imports", std::move(imports)}};
    if (!path_.parent_path().empty()) {
        std::filesystem::create_directories(path_.parent_path());
    }
    core::publish_text_atomically(path_, core::dump_json(document, core::JsonStyle::indented(2, true)),
                                  core::AtomicFileOptions{}.with_sync(true).with_temp_name(temp_name_scheme()));
}

std::vector<ImportRequestRecord> ImportHistoryStore::load() const {
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        return {};
    }
    try {
        const core::Json document = core::read_json_file(path_);
        const core::Json* version = document.is_object() ? history_member(document, "version") : nullptr;
        if (version == nullptr || !version->is_number_integer() || version->get<std::int64_t>() != FILE_VERSION) {
            throw core::ValueError(INVALID_HISTORY);
        }
        std::vector<ImportRequestRecord> records;
        if (const core::Json* saved = history_member(document, "imports")) {
            if (!saved->is_array()) throw core::ValueError(INVALID_HISTORY);
            for (const core::Json& item : *saved) {
                records.push_back(import_record_from_json(item));
            }
        }
        return records;
    } catch (const std::exception&) {
        throw core::ValueError(INVALID_HISTORY);
    }
}

}  // namespace tav::providers
