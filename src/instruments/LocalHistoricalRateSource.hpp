// instruments/LocalHistoricalRateSource.hpp
//
// The rate source over the local market-data library: every listed dataset
// of a six-letter symbol prices that pair, tick containers by their mid price
// and candle CSV files by their close (else mid, bid, ask).
//
// Caches: the catalogue (datasets grouped by pair, each with its coverage
// worked out once), one open tick store per file and one price table per CSV
// file, so repeated conversions read no file again. The catalogue is rebuilt
// when the library changes: the signature of the candle and tick folders
// (resolved path, modification time, sorted names of their .csv and .vaza
// entries) is checked on every lookup. Listing a folder is the costly part
// and adding, removing or renaming an entry always moves the folder's
// modification time, so the names are listed again only when a folder's
// time has moved (or moved so recently that the coarse clock of the file
// system could hide a second change); a lookup in a quiet library costs two
// stat calls.
//
// One owner, GUI thread only; no locks.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/HistoricalRateSource.hpp"
#include "instruments/historical_rate_lookup.hpp"
#include "storage/MarketDatasetInfo.hpp"
#include "storage/VAZAStreamingTickStore.hpp"

namespace tav::storage {
class DataRepository;
}

namespace tav::instruments {

class LocalHistoricalRateSource : public HistoricalRateSource {
public:
    using DatasetsProvider = std::function<std::vector<storage::MarketDatasetInfo>()>;

    //! The library's two folders, whose changes invalidate the catalogue.
    struct LibraryFolders {
        std::filesystem::path candle_folder;
        std::filesystem::path tick_folder;
    };

    //! Without folders no change of the library is detected until `refresh`.
    explicit LocalHistoricalRateSource(DatasetsProvider datasets_provider,
                                       std::optional<LibraryFolders> folders = std::nullopt);
    //! Over a repository's listing and its candle and tick folders; the
    //! repository must outlive the source.
    [[nodiscard]] static std::unique_ptr<LocalHistoricalRateSource> over_repository(
        storage::DataRepository& repository);

    ~LocalHistoricalRateSource() override;
    LocalHistoricalRateSource(const LocalHistoricalRateSource&) = delete;
    LocalHistoricalRateSource& operator=(const LocalHistoricalRateSource&) = delete;

    //! Errors of a damaged file propagate; a file that has gone gives nothing.
    [[nodiscard]] std::optional<HistoricalRateObservation> latest_at_or_before(
        std::string_view pair, core::UtcTimeNs replay_timestamp) override;

    //! Closes the tick stores, forgets the tables, the catalogue and its signature.
    void refresh();
    //! Closes the tick stores and forgets the tables; the catalogue stays.
    void close() noexcept;

private:
    struct Entry {
        std::string path;           //!< absolute, resolved
        std::string listed_path;    //!< as the listing gave it
        std::string dataset_type;   //!< as listed
        bool vaza = false;
        bool csv = false;
        //! Inclusive bounds from the file name, else [start date, end date + 1 day).
        std::optional<core::UtcTimeNs> start;
        std::optional<core::UtcTimeNs> end;
        bool end_inclusive = true;
    };
    struct FolderSignature {
        std::string path;
        long long modified_ns = -1;
        std::vector<std::string> names;
        bool operator==(const FolderSignature&) const = default;
    };
    using Signature = std::vector<FolderSignature>;

    void ensure_catalogue();
    [[nodiscard]] std::optional<Signature> current_signature() const;
    void build_catalogue();
    [[nodiscard]] static bool covers(const Entry& entry, core::UtcTimeNs at) noexcept;
    [[nodiscard]] std::optional<HistoricalRateObservation> observation_of(const Entry& entry,
                                                                          const std::string& pair,
                                                                          core::UtcTimeNs at);

    DatasetsProvider datasets_provider_;
    std::optional<LibraryFolders> folders_;
    bool catalogue_built_ = false;
    std::map<std::string, std::vector<Entry>, std::less<>> catalogue_;
    std::optional<Signature> signature_;
    //! The folders' modification times when the signature was last taken.
    std::vector<long long> quick_signature_;
    bool quick_trusted_ = false;
    static constexpr long long RACY_WINDOW_NS = 2'000'000'000;
    std::map<std::string, std::unique_ptr<storage::VAZAStreamingTickStore>, std::less<>> stores_;
    //! Nullopt marks a CSV without the needed columns: it never gives observations.
    std::map<std::string, std::optional<PriceTable>, std::less<>> tables_;
};

}  // namespace tav::instruments
