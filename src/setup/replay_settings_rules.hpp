// setup/replay_settings_rules.hpp
//
// The rules of the wizard's replay settings step, apart from its widgets:
// the speed choices, the dataset's coverage as date bounds and the line that
// names it, the gaps a start may not fall in, the timeframe the step offers, and the step's validation. The
// replay settings page only shows what these decide.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "setup/replay_dataset_loading.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::setup {

//! The speed choices of the step: the replay engine's speeds up to 100.
inline constexpr std::array<int, 7> SPEEDS{1, 2, 5, 10, 20, 50, 100};

//! The timeframe names the step lists, in the replay engine's order.
inline constexpr std::array<std::string_view, 9> REPLAY_TIMEFRAME_NAMES{"M1", "M5", "M15", "M30", "H1",
                                                                        "H4", "D1", "W1",  "MN1"};

inline constexpr std::string_view NOT_AVAILABLE_TEXT = "Not available";
inline constexpr std::string_view NO_VALID_DATASET_COVERAGE = "Available data: No valid dataset loaded";

inline constexpr std::string_view SELECT_DATASET_MESSAGE =
    "Select an available dataset before configuring replay settings.";
inline constexpr std::string_view DATASET_FILE_NOT_FOUND_MESSAGE = "The selected dataset file could not be found.";
inline constexpr std::string_view NOT_SUPPORTED_SUFFIX = " is not supported by this dataset.";
inline constexpr std::string_view NO_COVERAGE_METADATA_MESSAGE =
    "The selected dataset does not include usable coverage metadata.";
inline constexpr std::string_view COVERAGE_NOT_VALIDATED_MESSAGE =
    "The selected dataset coverage could not be validated.";
inline constexpr std::string_view START_OUTSIDE_COVERAGE_MESSAGE =
    "Start date must be within the selected dataset coverage.";

//! A speed as the step keeps it: nothing (an empty value) and anything not
//! in SPEEDS become 1.
[[nodiscard]] int normalized_replay_speed(std::optional<int> speed) noexcept;

//! The date of an ISO 8601 date or date-time text; nothing when unreadable.
[[nodiscard]] std::optional<std::chrono::year_month_day> read_iso_date(std::string_view text) noexcept;

//! The first and last day a replay may start on. Nothing without a dataset, without both dates, with an unreadable date or
//! with an end before the start: the step then cannot check a start date.
[[nodiscard]] std::optional<DateBounds> replay_coverage_bounds(const storage::MarketDatasetInfo* dataset);

//! "Available data: 01 Jan 2024 – 31 Jan 2024", or the no-dataset line. With
//! segments of coverage that leave gaps, every segment:
//! "Available data: 04 Feb 2019 – 05 Feb 2019, 15 Sep 2024 – 20 Sep 2024".
[[nodiscard]] std::string coverage_line(const std::optional<DateBounds>& bounds,
                                        std::span<const storage::CoverageSegment> segments = {});

//! Why a replay cannot start on `start`, a day between two of the dataset's
//! segments of coverage (storage/CoverageSegments.hpp): "Start date 2020-06-01
//! falls in a gap in the dataset's coverage: it holds no data from 2019-02-06
//! to 2024-09-14. Choose a start on or before 2019-02-05, or on or after
//! 2024-09-15." Empty for a day inside a segment, before or after them all.
[[nodiscard]] std::string start_in_gap_message(const storage::MarketDatasetInfo& dataset, PickerDate start);

//! The start date the step shows: `stored` ("yyyy-MM-dd") when it is valid
//! and inside the bounds, the last day of the coverage when it lies past it,
//! else the first day.
[[nodiscard]] std::chrono::year_month_day start_date_within(const DateBounds& bounds,
                                                            std::string_view stored);

//! The timeframe list's state for a dataset.
struct ReplayTimeframeChoice {
    std::string shown;
    bool enabled = true;
};

//! A dataset with a timeframe other than "Tick" locks the list to it;
//! otherwise `stored` when it is a timeframe name, else "M1".
[[nodiscard]] ReplayTimeframeChoice replay_timeframe_choice(const storage::MarketDatasetInfo* dataset,
                                                            std::string_view stored);

//! What the validation looks at.
struct ReplaySettingsState {
    const storage::MarketDatasetInfo* dataset = nullptr;
    bool dataset_file_exists = false;
    std::string replay_mode;
    //! Whether the date field could be bounded by the coverage.
    bool date_enabled = false;
    //! Whether the chosen date lies in the date field's range.
    bool date_in_range = false;
    //! The chosen date, checked against the gaps of the dataset's coverage.
    std::optional<PickerDate> start_date;
};

//! The message of the first failing rule; empty when the settings are valid.
[[nodiscard]] std::string validate_replay_settings(const ReplaySettingsState& state);

//! The "Coverage" text of a context card: "START to END" when the dataset has
//! both dates, else "Not available".
[[nodiscard]] std::string context_coverage_text(const storage::MarketDatasetInfo* dataset);

}  // namespace tav::setup
