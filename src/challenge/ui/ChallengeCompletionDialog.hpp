// challenge/ui/ChallengeCompletionDialog.hpp
//
// The modal summary shown when an attempt passes or fails: the challenge's
// name and new status, the final figures, the reasons and the user's choice
// between continuing the replay and starting a new attempt. Built from one
// lifecycle event only; it changes nothing itself and reports the choice to
// its caller through its result code (1, 2, or 0 when closed otherwise).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <string>

#include "challenge/ChallengeLifecycleEvents.hpp"

namespace tav::challenge::ui {

//! The choices, also the dialog's result codes.
enum class ChallengeCompletionAction : int { CONTINUE_REPLAY = 1, START_NEW_CHALLENGE = 2 };

class ChallengeCompletionDialog final : public QDialog {
public:
    //! The replay zone the completion time is shown in; without one, "UTC".
    using ZoneProvider = std::function<std::string()>;

    explicit ChallengeCompletionDialog(ChallengeLifecycleEvent event, QWidget* parent = nullptr,
                                       ZoneProvider replay_timezone_provider = {});

    [[nodiscard]] ChallengeCompletionAction selected_action() const noexcept { return selected_; }
    [[nodiscard]] const ChallengeLifecycleEvent& event() const noexcept { return event_; }
    [[nodiscard]] QPushButton* start_new_challenge_button() const noexcept { return start_new_; }
    [[nodiscard]] QPushButton* continue_replay_button() const noexcept { return continue_; }

private:
    ChallengeLifecycleEvent event_;
    ChallengeCompletionAction selected_ = ChallengeCompletionAction::CONTINUE_REPLAY;
    QPushButton* start_new_ = nullptr;
    QPushButton* continue_ = nullptr;

    void finish(ChallengeCompletionAction action);
};

}  // namespace tav::challenge::ui
