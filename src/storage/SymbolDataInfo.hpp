// storage/SymbolDataInfo.hpp
//
// What the library holds of one symbol, summarised from file names alone
// (no metadata file is read), for the symbol list of the data manager.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tav::storage {

inline constexpr std::string_view SYMBOL_STATUS_NOT_DOWNLOADED = "Not Downloaded";
inline constexpr std::string_view SYMBOL_STATUS_DOWNLOADED = "Downloaded";

struct SymbolDataInfo {
    std::string symbol;
    //! "Not Downloaded", or "Downloaded" once a file is seen.
    std::string status = std::string(SYMBOL_STATUS_NOT_DOWNLOADED);
    std::optional<int> start_year;
    std::optional<int> end_year;
    std::string start_date;
    std::string end_date;
    std::int64_t storage_bytes = 0;
    std::string provider = "Dukascopy";
    std::string last_updated = "Never";
    std::string candle_path;
    std::string tick_path;

    [[nodiscard]] bool is_downloaded() const { return status == SYMBOL_STATUS_DOWNLOADED; }

    bool operator==(const SymbolDataInfo&) const = default;
};

}  // namespace tav::storage
