// instruments/InternalForexConversionStore.hpp
//
// The internal cache of conversion data under the workspace's
// Data/Internal/ForexConversion folder, described by conversion_index.json:
//
//   {"datasets": [entry, ...], "version": 1}
//
// written with 2-space indentation, keys sorted at every level, ASCII only,
// flushed and synced to a hidden temporary file (".conversion_index.*.tmp")
// and renamed over the index. Entries stay in registration order in the file.
//
// Every path the store touches must lie inside its resolved root (links
// followed); anything else raises "Internal conversion data escaped its
// isolated root." before a file is opened. Files are trusted only while their
// fingerprint matches the one registered, so find_covering and validate_entry
// hash each candidate completely on every call; nothing is cached, and every
// operation reads the index again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AtomicFile.hpp"
#include "core/UtcTime.hpp"
#include "instruments/InternalConversionDataset.hpp"

namespace tav::instruments {

class InternalForexConversionStore {
public:
    static constexpr int INTERNAL_INDEX_VERSION = 1;
    static constexpr std::string_view INDEX_FILE_NAME = "conversion_index.json";

    explicit InternalForexConversionStore(std::filesystem::path root);

    [[nodiscard]] const std::filesystem::path& root() const noexcept { return root_; }
    [[nodiscard]] const std::filesystem::path& index_path() const noexcept { return index_path_; }

    //! Every entry, ordered by (pair, provider id, dataset type, path).
    //! ConversionContextError "Internal conversion index is unreadable." or
    //! "Internal conversion index version is unsupported.".
    [[nodiscard]] std::vector<InternalConversionDataset> entries() const;

    //! The best entry of the pair and provider whose coverage holds [start, end]
    //! and whose file is unchanged: ticks before candles, then the later
    //! coverage end, then the greater path. Nullopt when none qualifies.
    [[nodiscard]] std::optional<InternalConversionDataset> find_covering(std::string_view pair,
                                                                         std::string_view provider_id,
                                                                         core::UtcTimeNs start,
                                                                         core::UtcTimeNs end) const;

    //! The entry's path when its file is present and unchanged; else
    //! ConversionCoverageUnavailable "Internal historical conversion context is
    //! missing or has changed.".
    std::filesystem::path validate_entry(const InternalConversionDataset& entry) const;

    //! Replaces any entry with the same id and appends this one.
    InternalConversionDataset register_dataset(const InternalConversionDataset& entry) const;
    //! Validates the container (ConversionContextError "Internal conversion Tick
    //! artifact failed validation.") and registers it.
    InternalConversionDataset register_vaza(const std::filesystem::path& path, std::string_view pair,
                                            std::string_view provider_id) const;
    //! Registers a candle CSV with "time" and "open" columns.
    InternalConversionDataset register_candle_csv(const std::filesystem::path& path, std::string_view pair,
                                                  std::string_view provider_id,
                                                  std::string_view timeframe = "M1") const;

    //! root/Providers/{safe provider}/{PAIR}.
    [[nodiscard]] std::filesystem::path acquisition_root(std::string_view provider_id, std::string_view pair) const;
    //! Creates and returns a request folder never used before:
    //! .../Requests/request_{16 hex}[_{NNNN}].
    std::filesystem::path create_acquisition_request_root(std::string_view provider_id, std::string_view pair,
                                                          core::UtcTimeNs start, core::UtcTimeNs end) const;

    //! The resolved path when it lies inside the resolved root; else
    //! ConversionContextError "Internal conversion data escaped its isolated root.".
    [[nodiscard]] std::filesystem::path require_internal_path(const std::filesystem::path& path) const;

    //! Removes the temporary files that writes of the index a killed process
    //! left (".conversion_index.<uuid>.tmp"); returns how many. For the program's start.
    std::size_t remove_stale_temporaries() const;

private:
    [[nodiscard]] static core::TempNameScheme index_temp_name();
    [[nodiscard]] std::vector<InternalConversionDataset> read_index() const;
    void write_index(const std::vector<InternalConversionDataset>& datasets) const;
    [[nodiscard]] bool file_unchanged(const std::filesystem::path& path, const std::string& fingerprint) const;

    std::filesystem::path root_;
    std::filesystem::path index_path_;
};

}  // namespace tav::instruments
