// app/ReplayBusyFeedback.hpp
//
// What the shell paints before long synchronous work (restoring a saved
// replay, preparing a new one): a status-bar message, disabled controls and
// the wait cursor, each undone exactly once. A window without a status bar
// (the launcher, the setup window) shows the message in a small busy panel
// over its middle instead. Beginning again first undoes
// the feedback still shown, so at most one wait cursor is ever pushed.
#pragma once

#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QApplication;
class QLabel;
class QMainWindow;
class QStatusBar;
class QWidget;

namespace tav::app {

inline constexpr const char* RESTORING_REPLAY_MESSAGE = "Restoring saved replay\u2026";
inline constexpr const char* PREPARING_REPLAY_MESSAGE = "Preparing replay\u2026";
//! The object name of the busy panel over a window without a status bar.
inline constexpr const char* BUSY_OVERLAY_NAME = "ReplayBusyOverlay";

class ReplayBusyFeedback {
public:
    ReplayBusyFeedback() = default;
    ~ReplayBusyFeedback();
    ReplayBusyFeedback(const ReplayBusyFeedback&) = delete;
    ReplayBusyFeedback& operator=(const ReplayBusyFeedback&) = delete;

    //! `window` (may be null) supplies the status bar; null controls are skipped.
    void begin(const QString& message, QMainWindow* window, const std::vector<QWidget*>& controls);
    //! Undoes the current feedback; does nothing when none is shown.
    void clear();
    [[nodiscard]] bool active() const noexcept { return state_.has_value(); }

    //! Runs `operation` and clears the feedback however it ends; its result
    //! and errors pass unchanged.
    template <class Operation>
    decltype(auto) clears(Operation&& operation) {
        struct Clear {
            ReplayBusyFeedback* feedback;
            ~Clear() { feedback->clear(); }
        } const clear_at_end{this};
        return std::forward<Operation>(operation)();
    }

private:
    struct State {
        bool application = false;
        std::vector<std::pair<QPointer<QWidget>, bool>> control_states;
        bool cursor_set = false;
        QString previous_message;
        QPointer<QStatusBar> status_bar;
        QPointer<QLabel> overlay;
    };
    std::optional<State> state_;
};

}  // namespace tav::app
