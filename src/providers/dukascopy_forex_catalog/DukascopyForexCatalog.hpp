// providers/dukascopy_forex_catalog/DukascopyForexCatalog.hpp
//
// The currency pairs Dukascopy offers. A catalogue starts from the 70 pairs
// built in here, merges the pairs of its cache file, and replaces the whole
// list with the vendor's instrument list when asked to refresh; a failed
// refresh keeps the last good list. Two users: the application shell builds
// its supported forex symbols (and the currency graph) from a catalogue over
// the workspace's Config folder without ever refreshing it, and the Dukascopy
// provider resolves symbols through one and offers its refresh.
//
// Cache file "dukascopy_forex_catalog.json": one line, keys sorted,
// {"refreshed_at": text, "source": text, "symbols": [sorted pairs]}; written
// only by a successful refresh, through "dukascopy_forex_catalog.tmp" and one
// rename. A cache that is missing, unreadable or off in any way is ignored
// and never changed.
//
// Threads: the current list is one immutable state swapped whole, so a reader
// on another thread sees the old or the new list, never a mixture. Refreshes
// of one catalogue must not overlap (the caller runs one at a time); a refresh
// blocks for up to three requests of 10 s each plus the waits between them.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/SharedSnapshot.hpp"
#include "providers/http/HttpErrors.hpp"

namespace tav::providers::dukascopy {

inline constexpr std::string_view DUKASCOPY_FOREX_CATALOG_FILE = "dukascopy_forex_catalog.json";
inline constexpr std::string_view BUNDLED_CATALOG_SOURCE = "bundled_official_snapshot";
inline constexpr int CATALOG_REFRESH_ATTEMPTS = 3;
inline constexpr std::string_view CATALOG_USER_AGENT = "Tavrello/1.0 Historical Data Manager";
//! The instrument-list service unless the settings name another.
inline constexpr std::string_view DEFAULT_DUKASCOPY_INSTRUMENT_SERVICE = "https://freeserv.dukascopy.com";
inline constexpr std::string_view INSTRUMENT_LIST_PATH = "/2.0/";
inline constexpr std::string_view INSTRUMENT_LIST_QUERY = "?path=api/instrumentList&fields=id,name,nameLong";

//! The built-in snapshot, sorted.
extern const std::array<std::string_view, 70> BUNDLED_FOREX_SYMBOLS;
//! The currencies that make a pair a forex pair, sorted.
extern const std::array<std::string_view, 39> FOREX_CURRENCY_CODES;

//! Upper case without every character that is not a letter; throws
//! core::ValueError "Dukascopy Forex symbols must be six ASCII letters."
//! unless six ASCII letters remain ("eur/usd" and "EUR1USD" give "EURUSD").
[[nodiscard]] std::string normalize_dukascopy_forex_symbol(std::string_view value);

//! The forex pairs of an instrument-list answer: of every object, `name` (else
//! `id`) normalised, kept when both halves are forex currencies; sorted, once each.
[[nodiscard]] std::vector<std::string> forex_symbols_from_payload(const core::Json& items);

//! The generic configuration of one pair: {dukascopy_symbol, display_name
//! ("EUR/USD"), price_scale (1000 for yen pairs, else 100000), pip_size (0.01
//! or 0.0001), asset_class "forex"}.
[[nodiscard]] core::Json generic_forex_entry(const std::string& pair);

struct DukascopyCatalogState {
    std::set<std::string> symbols{};
    std::string source{};
    //! ISO 8601 UTC with "+00:00"; empty when never refreshed.
    std::string refreshed_at{};
};

//! Where the instrument list is fetched from.
struct InstrumentListSettings {
    //! "https://host[:port]"; the request adds INSTRUMENT_LIST_PATH and the query.
    std::string service_address = std::string(DEFAULT_DUKASCOPY_INSTRUMENT_SERVICE);
    //! A PEM file of the only trusted authorities; empty trusts the system store.
    std::string ca_file{};
    //! Waits between attempts; absent: the calling thread sleeps.
    std::function<void(double seconds)> sleep{};
};

//! The Retry-After header read as a number of seconds; nothing when it is
//! missing or not a number (an HTTP date included).
[[nodiscard]] std::optional<double> retry_after_seconds(const http::HttpHeaders& headers);

//! The address of the service without its query: what a refreshed list names as its source.
[[nodiscard]] std::string instrument_list_source(const InstrumentListSettings& settings);

//! One symbol list per call.
using ForexSymbolFetcher = std::function<std::vector<std::string>()>;

//! The instrument-list fetch: up to CATALOG_REFRESH_ATTEMPTS GETs, of which
//! only a 429 answer is tried again (after its Retry-After seconds clamped to
//! 0.25..2.0, else 0.5 s times the attempt). Throws core::RuntimeError
//! "Dukascopy instrument refresh failed: {failure}" with the last failure.
[[nodiscard]] std::vector<std::string> fetch_instrument_list(const InstrumentListSettings& settings);

class DukascopyForexCatalog {
public:
    //! Without a fetcher, `fetch_instrument_list` over `settings`. Reads the
    //! cache, after removing the temporary file of a save a killed process
    //! left beside it; fetches nothing.
    explicit DukascopyForexCatalog(std::filesystem::path cache_path, ForexSymbolFetcher fetcher = {},
                                   InstrumentListSettings settings = {});

    [[nodiscard]] std::vector<std::string> symbols() const;
    [[nodiscard]] std::string source() const;
    //! False for a symbol that does not normalise.
    [[nodiscard]] bool contains(std::string_view symbol) const;
    //! True when the list was replaced (and the cache saved). A cache write
    //! failure is raised after the list was replaced.
    bool refresh();
    //! `provider`, `source`, `refreshed_at`, `instrument_count`, `cache_path`, `last_refresh_error`.
    [[nodiscard]] core::Json status() const;
    //! Pair -> {dukascopy_symbol, display_name, price_scale, pip_size, asset_class}, in pair order.
    [[nodiscard]] core::Json generic_forex_config() const;

    [[nodiscard]] std::shared_ptr<const DukascopyCatalogState> state() const { return state_.load(); }
    [[nodiscard]] const std::filesystem::path& cache_path() const noexcept { return cache_path_; }

private:
    void save_cache(const DukascopyCatalogState& state) const;

    std::filesystem::path cache_path_;
    ForexSymbolFetcher fetcher_;
    std::string refreshed_source_;
    core::SharedSnapshot<const DukascopyCatalogState> state_;
    core::SharedSnapshot<const std::string> last_error_;
};

}  // namespace tav::providers::dukascopy
