// setup/SimulationSchemaValidator.hpp
//
// The version-1 schema of a saved simulation. The document is additive:
// unknown keys pass, so later version-1 writers do not break older readers,
// while the required keys and every known value are strict. All issues are
// collected (never stopping early, except for a document that is not an
// object) in a fixed order: required keys, known keys, resource limits,
// domain state (trades, pending orders, history).
//
// Quantities and prices are judged as exact decimals, from the value's text
// (for a JSON number its shortest round-trip text), so that 1.00, 0.40 and
// 0.60 conserve while 1, 0.4 and 0.5 do not.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/Json.hpp"
#include "setup/SimulationValidationResult.hpp"

namespace tav::setup {

inline constexpr std::array<int, 1> SUPPORTED_SESSION_VERSIONS{1};
inline constexpr std::array<int, 1> SUPPORTED_SIMULATION_VERSIONS{1};
inline constexpr std::array<std::string_view, 2> REPLAY_MODES{"Candle Replay", "Tick Replay"};
inline constexpr std::array<std::string_view, 3> SIMULATION_MODES{"Training Mode", "Realistic Mode",
                                                                  "Prop Firm Challenge"};
inline constexpr std::array<std::string_view, 9> TIMEFRAMES{"M1", "M5", "M15", "M30", "H1",
                                                            "H4", "D1", "W1", "MN1"};

//! The largest document a save writes and a load reads. It holds what the
//! count limits admit in the program's own forms (about 5 KiB of text for a
//! closed trade with its history record and journal entry, so some 1.3 GB
//! at 250,000 closed trades), so that a simulation within them can always be
//! saved, and whatever a save writes can be opened.
inline constexpr std::size_t MAX_SIMULATION_FILE_BYTES = std::size_t{2} << 30;
inline constexpr std::size_t MAX_POSITIONS = 10'000;
inline constexpr std::size_t MAX_PENDING_ORDERS = 10'000;
inline constexpr std::size_t MAX_HISTORY_RECORDS = 250'000;
inline constexpr std::size_t MAX_DRAWINGS = 50'000;
inline constexpr std::size_t MAX_INDICATORS = 2'048;
//! The most members one object of a document holds: one for every thing the
//! count limits admit (the pending journals, the largest such object, are
//! keyed by closed trade). A load refuses a wider object as soon as it meets it.
inline constexpr std::size_t MAX_OBJECT_MEMBERS =
    MAX_HISTORY_RECORDS + MAX_POSITIONS + MAX_PENDING_ORDERS + MAX_DRAWINGS + MAX_INDICATORS;
//! The count limit of the top-level array `key` (open_trades, closed_trades,
//! pending_orders, history, drawings, indicators), 0 for any other key.
[[nodiscard]] std::size_t simulation_array_limit(std::string_view key) noexcept;
//! In code points.
inline constexpr std::size_t MAX_STRING_LENGTH = 1'048'576;
//! Deepest level below the top object.
inline constexpr int MAX_NESTING_DEPTH = 32;

//! Compared with the case-folded key, anywhere in the document.
inline constexpr std::array<std::string_view, 14> PROHIBITED_SECRET_KEYS{
    "api_key",     "api_secret",  "password",       "broker_password", "access_token",
    "refresh_token", "licence_key", "license_key",  "activation_key",  "machine_id",
    "clipboard",   "clipboard_content", "traceback", "raw_traceback"};

class SimulationSchemaValidator {
public:
    virtual ~SimulationSchemaValidator() = default;

    [[nodiscard]] virtual SimulationValidationResult validate(const core::Json& document) const;
};

}  // namespace tav::setup
