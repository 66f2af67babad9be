// app/TimeframeToolbar.hpp
//
// The strip of timeframe buttons (M1 to MN1) in the top-right corner of the
// workspace window's menu bar, and the corner host that keeps a fixed gap at
// its right so the strip stays clear of the chart's price scale. A press asks
// for a switch; the switch reports the timeframe that became current through
// `set_current`, which moves the check without emitting any button signal.
#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QButtonGroup;
class QPushButton;

namespace tav::app {

//! Called with the timeframe of a pressed button.
using TimeframeRequest = std::function<void(const std::string& timeframe)>;

class TimeframeToolbar : public QFrame {
public:
    TimeframeToolbar(const std::string& current_timeframe, TimeframeRequest on_request, QWidget* parent = nullptr);

    //! Checks `timeframe`'s button and unchecks the others, signals blocked. A
    //! timeframe without a button leaves the checked one as it is.
    void set_current(const std::string& timeframe);
    //! The checked timeframe; empty when none.
    [[nodiscard]] std::string current() const;
    //! The buttons in the timeframe table's order.
    [[nodiscard]] const std::vector<std::pair<std::string, QPushButton*>>& buttons() const noexcept { return buttons_; }
    [[nodiscard]] QPushButton* button(const std::string& timeframe) const;
    [[nodiscard]] QButtonGroup* button_group() const noexcept { return button_group_; }

private:
    std::vector<std::pair<std::string, QPushButton*>> buttons_;
    QButtonGroup* button_group_ = nullptr;
    TimeframeRequest on_request_;
};

class TimeframeToolbarCorner : public QWidget {
public:
    TimeframeToolbarCorner(const std::string& current_timeframe, TimeframeRequest on_request,
                           QWidget* parent = nullptr);

    TimeframeToolbar* toolbar = nullptr;
    QWidget* right_spacer = nullptr;
};

}  // namespace tav::app
