// ui/performance/DiagnosticSwitches.cpp
#include "ui/performance/DiagnosticSwitches.hpp"

#include <iostream>
#include <string>

#include "core/IsoTime.hpp"

namespace tav::ui {

bool environment_switch_on(const storage::EnvironmentLookup& environment, std::string_view name) {
    if (!environment) {
        return false;
    }
    const std::optional<std::string> value = environment(std::string(name));
    return value.has_value() && *value == "1";
}

bool replay_diagnostics_enabled(const storage::EnvironmentLookup& environment) {
    return environment_switch_on(environment, REPLAY_DIAGNOSTIC_ENV_FLAGS.first) ||
           environment_switch_on(environment, REPLAY_DIAGNOSTIC_ENV_FLAGS.second);
}

bool timeframe_switch_trace_enabled(const storage::EnvironmentLookup& environment) {
    return environment_switch_on(environment, ORVD_TRACE_TIMEFRAME_SWITCH);
}

bool timeframe_publication_assertions_enabled(const storage::EnvironmentLookup& environment) {
    return environment_switch_on(environment, ORVD_ASSERT_TIMEFRAME_PUBLICATION);
}

bool ord_mod_001n_trace_enabled(const storage::EnvironmentLookup& environment) {
    if (!environment) {
        return false;
    }
    const std::optional<std::string> value = environment(std::string(TAVRELLO_ORD_MOD_001N_TRACE));
    return value.has_value() && core::trim_ascii(*value) == "1";
}

std::filesystem::path ord_mod_001n_trace_directory(const std::filesystem::path& logs_directory,
                                                   const storage::EnvironmentLookup& environment) {
    if (environment) {
        const std::optional<std::string> value = environment(std::string(TAVRELLO_ORD_MOD_001N_TRACE_DIR));
        if (value.has_value()) {
            const std::string_view trimmed = core::trim_ascii(*value);
            if (!trimmed.empty()) {
                return std::filesystem::path(std::string(trimmed));
            }
        }
    }
    return logs_directory / "ORD_MOD_001N";
}

void debug_path_value(std::string_view label, const std::optional<std::filesystem::path>& value,
                      const storage::EnvironmentLookup& environment, std::ostream* output) {
    if (!replay_diagnostics_enabled(environment)) {
        return;
    }
    std::ostream& out = output != nullptr ? *output : std::cout;
    out << "[PATH DEBUG] " << label << ": ";
    if (value.has_value()) {
        out << '\'' << value->string() << "' (path)";
    } else {
        out << "None (none)";
    }
    out << '\n' << std::flush;
}

bool legacy_download_trace_enabled(const storage::EnvironmentLookup& environment) {
    return !environment_switch_on(environment, TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE);
}

}  // namespace tav::ui
