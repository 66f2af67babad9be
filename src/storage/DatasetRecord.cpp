// storage/DatasetRecord.cpp
#include "storage/DatasetRecord.hpp"

#include "core/IsoTime.hpp"

namespace tav::storage {

core::Json DatasetRecord::to_dict() const {
    core::Json out = core::Json::object();
    out["path"] = path.string();
    out["symbol"] = symbol;
    out["provider"] = provider;
    out["instrument"] = instrument;
    out["coverage_start"] = catalogue_timestamp_text(coverage.start());
    out["coverage_end"] = catalogue_timestamp_text(coverage.end());
    out["coverage_segments"] = ranges_to_list(coverage_segments);
    out["dataset_size"] = dataset_size;
    out["last_updated"] = core::format_iso_utc(last_updated, core::IsoPrecision::AUTO);
    out["vaza_version"] = vaza_version ? core::Json(*vaza_version) : core::Json(nullptr);
    out["integrity_status"] = integrity_status;
    out["dataset_type"] = dataset_type;
    out["timeframe"] = timeframe;
    out["tick_count"] = tick_count;
    out["issue"] = issue;
    return out;
}

}  // namespace tav::storage
