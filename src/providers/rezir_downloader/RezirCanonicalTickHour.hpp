// providers/rezir_downloader/RezirCanonicalTickHour.hpp
//
// One Rezir hour in the form the shared datafeed pipeline stages: the decoded
// ticks checked against their hour, side volumes brought to the datafeed's
// unit and 32-bit precision, and the spread, with the Dukascopy volume
// description attached.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/HourTickTable.hpp"
#include "providers/rezir_downloader/RezirResponseDecoder.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::providers::rezir {

struct RezirCanonicalTickHour {
    std::string symbol;  //!< as normalised by the datafeed downloader, e.g. "EURUSD"
    core::UtcTime hour_start;
    //! time, bid, ask, mid, bid_volume, ask_volume and volume.
    dukascopy::HourTickTable ticks;
    //! ask - bid, row by row.
    std::vector<double> spread;
    storage::VolumeCapability volume_capability;
    long long source_bytes = 0;
    int attempts = 1;
    std::string source_path;
};

class RezirCanonicalTickHourAdapter {
public:
    static constexpr double VOLUME_SCALE = 1000000.0;
    static constexpr std::array<std::string_view, 7> REQUIRED_COLUMNS{"time",       "bid",        "ask",   "mid",
                                                                      "bid_volume", "ask_volume", "volume"};

    //! Fails with ValueError: "REZIR Tick hour is missing columns: {names}" (a
    //! column shorter or longer than `time` counts as missing), "REZIR returned
    //! an unexpected empty Tick hour.", "REZIR Tick payload crossed its requested
    //! UTC hour boundary.", "REZIR Tick hour contains non-finite numeric values."
    //! or "REZIR Tick hour contains negative side volume.".
    [[nodiscard]] RezirCanonicalTickHour adapt(const std::string& symbol, core::UtcTime hour_start,
                                               const RezirTickTable& native_ticks, long long source_bytes,
                                               int attempts, const std::string& source_path) const;
};

}  // namespace tav::providers::rezir
