// providers/data_providers/DownloadProviderRecords.hpp
//
// What a first-generation provider is asked to download and what it answers:
// the file that answers the request, every output it wrote by kind, its own
// outcome text ("SUCCESS", "PARTIAL", "FAILURE") and the ranges still missing.
// An incomplete download is an answer, not a failure.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::storage {
class DataRepository;
}

namespace tav::providers::data_providers {

//! Progress payloads: text keys to display texts and numbers, passed through unchanged.
using ProgressCallback = dukascopy::ProgressCallback;

//! Output kind -> file; an output the provider names but did not write is absent.
using ProviderOutputPaths = std::map<std::string, std::optional<std::filesystem::path>, std::less<>>;

struct DownloadProviderRequest {
    //! Where the data is stored; the caller keeps it alive for the call.
    storage::DataRepository* repository = nullptr;
    //! The provider's spelling of the symbol.
    std::string symbol;
    //! "tick" or "candle".
    std::string dataset_type = "tick";
    std::string timeframe = "M1";
    storage::RecordTimestamp start_datetime = storage::RecordTimestamp::aware(core::UtcTime{});
    storage::RecordTimestamp end_datetime = storage::RecordTimestamp::aware(core::UtcTime{});
};

struct DownloadProviderResult {
    std::optional<std::filesystem::path> selected_path;
    ProviderOutputPaths paths;
    //! In-memory candle tables the provider returned.
    std::vector<core::CandleSeries> frames;
    std::string status = "SUCCESS";
    //! The provider's job metrics (an object).
    core::Json metrics = core::Json::object();
    //! Ranges still missing, each {"start", "end"} as ISO texts.
    std::vector<core::Json> missing_ranges;
};

}  // namespace tav::providers::data_providers
