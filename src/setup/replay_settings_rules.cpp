// setup/replay_settings_rules.cpp
#include "setup/replay_settings_rules.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "core/IsoTime.hpp"

namespace tav::setup {
namespace {

constexpr std::array<std::string_view, 12> MONTH_ABBREVIATIONS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string display_date(std::chrono::year_month_day date) {
    return fmt::format("{:02} {} {:04}", static_cast<unsigned>(date.day()),
                       MONTH_ABBREVIATIONS.at(static_cast<unsigned>(date.month()) - 1U), static_cast<int>(date.year()));
}

}  // namespace

int normalized_replay_speed(std::optional<int> speed) noexcept {
    if (!speed) {
        return 1;
    }
    return std::find(SPEEDS.begin(), SPEEDS.end(), *speed) != SPEEDS.end() ? *speed : 1;
}

std::optional<std::chrono::year_month_day> read_iso_date(std::string_view text) noexcept {
    const std::optional<core::IsoDateTime> parsed = core::parse_iso_datetime(text);
    if (!parsed) {
        return std::nullopt;
    }
    return std::chrono::year_month_day{std::chrono::sys_days{parsed->day.time_since_epoch()}};
}

std::optional<DateBounds> replay_coverage_bounds(const storage::MarketDatasetInfo* dataset) {
    if (dataset == nullptr || dataset->start_date.empty() || dataset->end_date.empty()) {
        return std::nullopt;
    }
    const std::optional<std::chrono::year_month_day> first = read_iso_date(dataset->start_date);
    const std::optional<std::chrono::year_month_day> last = read_iso_date(dataset->end_date);
    if (!first || !last || std::chrono::sys_days{*last} < std::chrono::sys_days{*first}) {
        return std::nullopt;
    }
    return DateBounds{*first, *last};
}

std::string coverage_line(const std::optional<DateBounds>& bounds,
                          std::span<const storage::CoverageSegment> segments) {
    if (!bounds) {
        return std::string(NO_VALID_DATASET_COVERAGE);
    }
    if (segments.size() < 2) {
        return "Available data: " + display_date(bounds->first) + " \u2013 " + display_date(bounds->last);
    }
    std::string line = "Available data: ";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        line += (i == 0 ? "" : ", ") + display_date(std::chrono::year_month_day{segments[i].first}) + " \u2013 " +
                display_date(std::chrono::year_month_day{segments[i].last});
    }
    return line;
}

std::string start_in_gap_message(const storage::MarketDatasetInfo& dataset, PickerDate start) {
    const std::vector<storage::CoverageSegment> segments = dataset.held_segments();
    const std::chrono::sys_days day{start};
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const storage::CoverageSegment& before = segments[i - 1];
        const storage::CoverageSegment& after = segments[i];
        if (before.last < day && day < after.first) {
            return "Start date " + storage::coverage_day_text(day) +
                   " falls in a gap in the dataset's coverage: it holds no data from " +
                   storage::coverage_day_text(before.last + std::chrono::days{1}) + " to " +
                   storage::coverage_day_text(after.first - std::chrono::days{1}) + ". Choose a start on or before " +
                   storage::coverage_day_text(before.last) + ", or on or after " +
                   storage::coverage_day_text(after.first) + ".";
        }
    }
    return {};
}

// A stored start after the coverage becomes its last day, any other one outside
// it (or unreadable) the first.
std::chrono::year_month_day start_date_within(const DateBounds& bounds, std::string_view stored) {
    if (stored.empty()) {
        return bounds.first;
    }
    // Only the stored form itself counts: a date-time or a loose spelling is
    // not what this step writes.
    const std::optional<std::chrono::year_month_day> date = read_iso_date(stored);
    if (!date || stored.size() != 10 || format_picker_date(*date) != stored) {
        return bounds.first;
    }
    const auto day = std::chrono::sys_days{*date};
    if (day < std::chrono::sys_days{bounds.first}) {
        return bounds.first;
    }
    // A start past the data keeps as close to the trader's choice as the data
    // allows: its last day, never a jump back to the first.
    if (day > std::chrono::sys_days{bounds.last}) {
        return bounds.last;
    }
    return *date;
}

ReplayTimeframeChoice replay_timeframe_choice(const storage::MarketDatasetInfo* dataset, std::string_view stored) {
    if (dataset != nullptr && !dataset->timeframe.empty() && dataset->timeframe != "Tick") {
        return {dataset->timeframe, false};
    }
    const bool known =
        std::find(REPLAY_TIMEFRAME_NAMES.begin(), REPLAY_TIMEFRAME_NAMES.end(), stored) != REPLAY_TIMEFRAME_NAMES.end();
    return {known ? std::string(stored) : std::string("M1"), true};
}

std::string validate_replay_settings(const ReplaySettingsState& state) {
    if (state.dataset == nullptr) {
        return std::string(SELECT_DATASET_MESSAGE);
    }
    if (!state.dataset_file_exists) {
        return std::string(DATASET_FILE_NOT_FOUND_MESSAGE);
    }
    if (state.replay_mode != state.dataset->replay_mode()) {
        return state.replay_mode + std::string(NOT_SUPPORTED_SUFFIX);
    }
    if (state.dataset->start_date.empty() || state.dataset->end_date.empty()) {
        return std::string(NO_COVERAGE_METADATA_MESSAGE);
    }
    if (!state.date_enabled) {
        return std::string(COVERAGE_NOT_VALIDATED_MESSAGE);
    }
    if (!state.date_in_range) {
        return std::string(START_OUTSIDE_COVERAGE_MESSAGE);
    }
    if (state.start_date) {
        return start_in_gap_message(*state.dataset, *state.start_date);
    }
    return {};
}

std::string context_coverage_text(const storage::MarketDatasetInfo* dataset) {
    if (dataset == nullptr || dataset->start_date.empty() || dataset->end_date.empty()) {
        return std::string(NOT_AVAILABLE_TEXT);
    }
    // A coverage with a gap names each span it holds, as the dataset step does.
    const std::vector<storage::CoverageSegment> segments = dataset->held_segments();
    if (segments.size() > 1) {
        return storage::coverage_segments_text(segments);
    }
    return dataset->start_date + " to " + dataset->end_date;
}

}  // namespace tav::setup
