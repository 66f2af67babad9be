// journal/ui/TerminalPerformanceView.hpp
//
// The terminal's performance area, built and kept current but placed in no
// visible layout: the scope ("All History", "Today", "Custom Range",
// "Current Session"), date-range, grouping and metric selectors, the segment
// table and the Metric Details action. Every fill also makes the summary of
// the rows passing the History filters the panel's current summary and
// refills the History tab's metric bar.
//
// The segments of the whole history ("All History", the scope nobody can
// change while the selector is hidden) follow the rows the History tab
// stores: each row stored joins its group; a row taken out, or another
// dimension, has the groups worked out again. The other scopes are worked
// out from all rows at every fill.
//
// GUI thread only. Every slot is an exception boundary.
#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "journal/AccountAnalytics.hpp"
#include "journal/ui/TerminalPanel.hpp"

class QComboBox;
class QDateTimeEdit;
class QPushButton;

namespace tav::journal {

class TerminalPerformanceView {
public:
    explicit TerminalPerformanceView(TerminalPanel& panel);
    TerminalPerformanceView(const TerminalPerformanceView&) = delete;
    TerminalPerformanceView& operator=(const TerminalPerformanceView&) = delete;
    ~TerminalPerformanceView();

    //! Rebuilds the scope list ("Current Session" only with session trade ids).
    void sync_scopes();
    void fill();
    //! The History tab stored a row, or took rows out (or all of them).
    void row_stored(const trading::HistoryRow& row);
    void rows_taken_out() noexcept;
    [[nodiscard]] std::string scope_text() const;
    [[nodiscard]] PerformanceSummary scoped_summary() const;
    [[nodiscard]] std::vector<std::string> scope_record_ids() const;
    void scope_changed();
    void details_requested();

    [[nodiscard]] QComboBox* scope_combo() const noexcept { return scope_; }
    [[nodiscard]] QDateTimeEdit* from_input() const noexcept { return from_; }
    [[nodiscard]] QDateTimeEdit* to_input() const noexcept { return to_; }
    [[nodiscard]] QComboBox* dimension_combo() const noexcept { return dimension_; }
    [[nodiscard]] QComboBox* metric_combo() const noexcept { return metric_; }
    [[nodiscard]] QPushButton* details_button() const noexcept { return details_; }

private:
    //! One group of the segments of the whole history.
    struct Group {
        std::string text;
        std::string folded;
        //! The first of its rows in history order.
        trading::HistoryRowOrder first;
        PerformanceAccumulator summary;
    };

    [[nodiscard]] std::pair<core::UtcTime, core::UtcTime> custom_range() const;
    [[nodiscard]] std::vector<const trading::UniversalHistoryProjection*> all_rows() const;
    [[nodiscard]] std::vector<const trading::UniversalHistoryProjection*> scoped_rows() const;
    //! The segments of the whole history, from the groups.
    [[nodiscard]] std::vector<PerformanceSegment> whole_history_segments();

    TerminalPanel& panel_;
    //! The groups by text, for the dimension they were made for; none while
    //! they must be worked out again.
    std::optional<std::string> groups_dimension_;
    std::unordered_map<std::string, Group> groups_;
    QObject guard_;
    QComboBox* scope_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QComboBox* dimension_ = nullptr;
    QComboBox* metric_ = nullptr;
    QPushButton* details_ = nullptr;
};

//! "—" for nothing, else the value with two decimals and `suffix`.
[[nodiscard]] std::string performance_ratio_text(const std::optional<core::Decimal>& value, std::string_view suffix = {});

}  // namespace tav::journal
