// ui/performance/DiagnosticSwitches.hpp
//
// The environment switches of the shell's diagnostics, in one place. A switch
// is on only when its whole value is exactly "1": " 1", "true" or "yes" leave
// it off. Only the order-drafting entry trace trims blanks first. The
// functions here read the environment at every call; the diagnostics that
// read their switch once do so in their constructors.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "storage/ApplicationLayout.hpp"

namespace tav::ui {

inline constexpr std::string_view ORVD_ENABLE_REPLAY_DIAGNOSTICS = "ORVD_ENABLE_REPLAY_DIAGNOSTICS";
inline constexpr std::string_view ORVD_TRACE_REPLAY_INIT = "ORVD_TRACE_REPLAY_INIT";
inline constexpr std::string_view ORVD_TRACE_TIMEFRAME_SWITCH = "ORVD_TRACE_TIMEFRAME_SWITCH";
inline constexpr std::string_view ORVD_ASSERT_TIMEFRAME_PUBLICATION = "ORVD_ASSERT_TIMEFRAME_PUBLICATION";
inline constexpr std::string_view OVT_PERF_UI_TRACE = "OVT_PERF_UI_TRACE";
inline constexpr std::string_view OVT_PERF_DIAG_LARGE_CANDLE = "OVT_PERF_DIAG_LARGE_CANDLE";
inline constexpr std::string_view TAVRELLO_PERF_B2 = "TAVRELLO_PERF_B2";
inline constexpr std::string_view TAVRELLO_ORD_MOD_001N_TRACE = "TAVRELLO_ORD_MOD_001N_TRACE";
inline constexpr std::string_view TAVRELLO_ORD_MOD_001N_TRACE_DIR = "TAVRELLO_ORD_MOD_001N_TRACE_DIR";
inline constexpr std::string_view TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE = "TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE";

//! Either variable switches the replay diagnostics on.
inline constexpr std::pair<std::string_view, std::string_view> REPLAY_DIAGNOSTIC_ENV_FLAGS{
    ORVD_ENABLE_REPLAY_DIAGNOSTICS, ORVD_TRACE_REPLAY_INIT};

//! True when `name` is set to exactly "1".
[[nodiscard]] bool environment_switch_on(const storage::EnvironmentLookup& environment, std::string_view name);

[[nodiscard]] bool replay_diagnostics_enabled(
    const storage::EnvironmentLookup& environment = storage::process_environment());
[[nodiscard]] bool timeframe_switch_trace_enabled(
    const storage::EnvironmentLookup& environment = storage::process_environment());
[[nodiscard]] bool timeframe_publication_assertions_enabled(
    const storage::EnvironmentLookup& environment = storage::process_environment());
//! The order-drafting entry trace: "1" once surrounding blanks are removed.
[[nodiscard]] bool ord_mod_001n_trace_enabled(
    const storage::EnvironmentLookup& environment = storage::process_environment());
//! Where the entry trace goes: TAVRELLO_ORD_MOD_001N_TRACE_DIR (blanks
//! trimmed) when set and not blank, else "ORD_MOD_001N" in the workspace's
//! Logs folder. The trace belongs to the workspace, never to whatever folder
//! the program happened to be started from.
[[nodiscard]] std::filesystem::path ord_mod_001n_trace_directory(const std::filesystem::path& logs_directory,
                                                                 const storage::EnvironmentLookup& environment);
//! While the replay diagnostics are on, prints "[PATH DEBUG] <label>: '<path>' (path)"
//! ("None (none)" without a path) for a dataset or session path being handled.
//! A path here is always a path: the flag check of a looser caller has no case.
void debug_path_value(std::string_view label, const std::optional<std::filesystem::path>& value,
                      const storage::EnvironmentLookup& environment, std::ostream* output = nullptr);
//! The tick datafeed downloader's performance trace runs unless the variable is exactly "1".
[[nodiscard]] bool legacy_download_trace_enabled(
    const storage::EnvironmentLookup& environment = storage::process_environment());

}  // namespace tav::ui
