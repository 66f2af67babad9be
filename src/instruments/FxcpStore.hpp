// instruments/FxcpStore.hpp
//
// The repository of conversion packs, under the internal conversion folder:
//
//   FXCP/index.json        {"segments": [segment, ...], "version": 1}
//   FXCP/readiness.json    {"datasets": {dataset key: record}, "version": 1}
//   FXCP/diagnostics.json  {"events": [the last 100 records], "version": 1}
//   FXCP/segments/{provider lower}/{PAIR}/{segment_id}.fxcp
//   FXCP/staging/          source data of the acquisition callback
//
// State files are 2-space indented, keys sorted, ASCII, and published like
// packs through a synced hidden temporary file. The store keeps nothing in
// memory: every query reads the index again and validates in full each pack
// it considers (file hash, digest, metadata), which keeps repair discovery,
// preparation and session binding in agreement about what is usable. Every
// file it opens or writes must resolve (links followed) to a place under its
// root. Nothing is ever removed.
//
// Threads: writes (write_segment with its index update, record_readiness,
// record_diagnostic) are serialised by the object's own re-entrant lock;
// reads take no lock and rely on every file being replaced atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AtomicFile.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/FxcpPack.hpp"
#include "instruments/FxcpSegment.hpp"

namespace tav::instruments {

//! An uncovered interval; its bounds are shared with the neighbouring packs' bounds.
using FxcpInterval = std::pair<core::UtcTime, core::UtcTime>;

class FxcpStore {
public:
    static constexpr std::size_t MAX_DIAGNOSTIC_EVENTS = 100;

    //! The store under `internal_forex_root`/"FXCP"; nothing is created yet.
    explicit FxcpStore(const std::filesystem::path& internal_forex_root);

    [[nodiscard]] const std::filesystem::path& root() const noexcept { return root_; }
    [[nodiscard]] const std::filesystem::path& index_path() const noexcept { return index_path_; }
    [[nodiscard]] const std::filesystem::path& readiness_path() const noexcept { return readiness_path_; }
    [[nodiscard]] const std::filesystem::path& diagnostics_path() const noexcept { return diagnostics_path_; }

    //! The index's segments, filtered by pair (normalised, exact) and provider
    //! (ignoring case) when given, ordered by (pair, coverage start text, id).
    [[nodiscard]] std::vector<FxcpSegment> segments(std::string_view pair = {},
                                                    std::string_view provider_id = {}) const;

    //! Publishes the pack and its index entry. The id is a digest of pair,
    //! provider, floored coverage and source fingerprint, so writing the same
    //! pack again replaces both file and entry.
    FxcpSegment write_segment(std::string_view pair, std::string_view provider_id, core::UtcTimeNs coverage_start,
                              core::UtcTimeNs coverage_end, std::span<const std::int64_t> timestamps_ns,
                              std::span<const double> rates, std::string_view source_kind = "vaza_tick_mid",
                              std::string_view source_fingerprint = {});

    //! The pack when the file is inside the root, unchanged and agrees with the
    //! entry; FxcpFormatError otherwise.
    [[nodiscard]] FxcpPack validate(const FxcpSegment& segment) const;

    //! Usable segments that chain over [start, end] (bounds floored, inclusive);
    //! empty when there is a gap.
    [[nodiscard]] std::vector<FxcpSegment> covering(std::string_view pair, std::string_view provider_id,
                                                    core::UtcTimeNs start, core::UtcTimeNs end) const;

    //! The parts of [start, end] no usable segment covers.
    [[nodiscard]] std::vector<FxcpInterval> missing_intervals(std::string_view pair, std::string_view provider_id,
                                                              core::UtcTimeNs start, core::UtcTimeNs end) const;

    void record_readiness(std::string_view dataset_key, const core::Json& payload);
    //! The stored record, an empty mapping when there is none.
    [[nodiscard]] core::Json readiness(std::string_view dataset_key) const;

    //! Appends the record, keeping the last MAX_DIAGNOSTIC_EVENTS.
    void record_diagnostic(const core::Json& payload);
    //! The stored events, oldest first.
    [[nodiscard]] core::Json diagnostics() const;

    //! Removes the temporary files that writes of the state files and of the
    //! packs a killed process left; returns how many. For the program's start.
    std::size_t remove_stale_temporaries() const;

    //! "fxcp-" and the first 24 hex digits of SHA-256("pair|provider|start|end|source").
    [[nodiscard]] static std::string segment_id_for(std::string_view pair, std::string_view provider_id,
                                                    core::UtcTimeNs coverage_start, core::UtcTimeNs coverage_end,
                                                    std::string_view source_fingerprint);

private:
    struct Usable {
        FxcpSegment segment;
        core::UtcTime start;
        core::UtcTime end;
    };

    [[nodiscard]] std::vector<Usable> usable_segments(std::string_view pair, std::string_view provider_id) const;
    [[nodiscard]] std::vector<FxcpSegment> read_index() const;
    [[nodiscard]] core::Json read_state(const std::filesystem::path& path, const char* list_key,
                                        bool list_is_array) const;
    void write_state(const std::filesystem::path& path, const core::Json& payload) const;
    //! ".<name without extension>.<uuid>.tmp" beside the state file.
    [[nodiscard]] static core::TempNameScheme state_temp_name(const std::filesystem::path& state_file);

    std::filesystem::path root_;
    std::filesystem::path index_path_;
    std::filesystem::path readiness_path_;
    std::filesystem::path diagnostics_path_;
    std::unique_ptr<std::recursive_mutex> lock_ = std::make_unique<std::recursive_mutex>();
};

}  // namespace tav::instruments
