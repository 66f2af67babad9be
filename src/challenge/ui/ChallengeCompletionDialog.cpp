// challenge/ui/ChallengeCompletionDialog.cpp
#include "challenge/ui/ChallengeCompletionDialog.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "challenge/ChallengePresentation.hpp"
#include "ui/accessibility/DialogFocusManager.hpp"
#include "ui/guarded.hpp"

namespace tav::challenge::ui {

ChallengeCompletionDialog::ChallengeCompletionDialog(ChallengeLifecycleEvent event, QWidget* parent,
                                                     ZoneProvider replay_timezone_provider)
    : QDialog(parent), event_(std::move(event)) {
    setModal(true);
    setWindowTitle("Challenge Completed");
    setMinimumWidth(520);
    auto* column = new QVBoxLayout(this);

    auto* title = new QLabel(QString::fromStdString(event_.challenge_name.empty() ? std::string("Prop Firm Challenge")
                                                                                  : event_.challenge_name),
                             this);
    title->setObjectName("ChallengeCompletionTitle");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* status = new QLabel(QString::fromStdString(event_.new_status), this);
    status->setObjectName("ChallengeCompletionStatus");
    status->setAlignment(Qt::AlignCenter);
    column->addWidget(status);

    const std::string zone = replay_timezone_provider ? replay_timezone_provider() : std::string("UTC");
    auto* summary = new QGridLayout();
    int row = 0;
    for (const auto& [caption, value] : challenge_completion_summary(event_, zone)) {
        summary->addWidget(new QLabel(QString::fromStdString(caption), this), row, 0);
        auto* shown = new QLabel(QString::fromStdString(value), this);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->addWidget(shown, row++, 1);
    }
    summary->setColumnStretch(1, 1);
    column->addLayout(summary);

    auto* reason_title = new QLabel(event_.is_passed() ? "Success reasons" : "Failure reasons", this);
    reason_title->setObjectName("ChallengeCompletionReasonTitle");
    column->addWidget(reason_title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(100);
    auto* reasons = new QWidget(scroll);
    auto* lines = new QVBoxLayout(reasons);
    for (const std::string& reason : challenge_completion_reasons(event_)) {
        auto* line = new QLabel(QString::fromStdString(reason), reasons);
        line->setWordWrap(true);
        lines->addWidget(line);
    }
    lines->addStretch(1);
    scroll->setWidget(reasons);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    start_new_ = new QPushButton("Start New Challenge", this);
    continue_ = new QPushButton("Continue Replay", this);
    // Enter keeps the replay going; a new attempt needs a deliberate click.
    start_new_->setAutoDefault(false);
    continue_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(start_new_);
    buttons->addWidget(continue_);
    column->addLayout(buttons);
    connect(start_new_, &QPushButton::clicked, this, tav::ui::guarded("ChallengeCompletionDialog.start_new", [this] {
                finish(ChallengeCompletionAction::START_NEW_CHALLENGE);
            }));
    connect(continue_, &QPushButton::clicked, this, tav::ui::guarded("ChallengeCompletionDialog.continue", [this] {
                finish(ChallengeCompletionAction::CONTINUE_REPLAY);
            }));
    new tav::ui::DialogFocusManager(*this, continue_);
}

void ChallengeCompletionDialog::finish(ChallengeCompletionAction action) {
    selected_ = action;
    done(static_cast<int>(action));
}

}  // namespace tav::challenge::ui
