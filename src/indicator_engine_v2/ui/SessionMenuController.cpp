// indicator_engine_v2/ui/SessionMenuController.cpp
#include "indicator_engine_v2/ui/SessionMenuController.hpp"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "ui/guarded.hpp"

namespace tav::indicator_engine_v2 {

SessionMenuController::SessionMenuController(QMenu* menu, SessionPresetManager& sessions,
                                             SessionChangedCallback on_changed,
                                             ReplayTimezoneProvider replay_timezone_provider,
                                             ReferenceInstantProvider reference_datetime_provider, QWidget* parent)
    : QObject(parent),
      menu_(menu),
      sessions_(&sessions),
      on_changed_(std::move(on_changed)),
      replay_timezone_provider_(std::move(replay_timezone_provider)),
      reference_datetime_provider_(std::move(reference_datetime_provider)),
      parent_(parent),
      dialog_runner_([](ManageSessionsDialog& dialog) { dialog.exec(); }) {
    QObject* owner = parent != nullptr ? static_cast<QObject*>(parent) : this;
    for (const SessionPreset& preset : sessions_->presets()) {
        auto* item = new QAction(QString::fromStdString(preset.display_name + " Session"), owner);
        item->setCheckable(true);
        const std::string id = preset.session_id;
        connect(item, &QAction::triggered, this,
                ui::guarded("session toggle", [this, id](bool checked) { toggle(id, checked); }));
        menu_->addAction(item);
        actions_[id] = item;
    }
    menu_->addSeparator();
    manage_action_ = new QAction("Manage Sessions...", owner);
    connect(manage_action_, &QAction::triggered, this, ui::guarded("manage sessions", [this] { (void)open_dialog(); }));
    menu_->addAction(manage_action_);
    sync_actions();
}

QAction* SessionMenuController::action(const std::string& session_id) const {
    const auto found = actions_.find(session_id);
    return found == actions_.end() ? nullptr : found->second;
}

void SessionMenuController::notify_changed() {
    if (on_changed_) on_changed_();
}

void SessionMenuController::toggle(const std::string& session_id, bool enabled) {
    if (enabled) {
        (void)sessions_->enable(session_id);
    } else {
        (void)sessions_->disable(session_id);
    }
    sync_actions();
    notify_changed();
}

void SessionMenuController::remove_all_overlays() {
    for (const SessionPreset& preset : sessions_->presets()) {
        const auto config = sessions_->config_for(preset.session_id);
        if (config && config->enabled) (void)sessions_->disable(preset.session_id);
    }
    sync_actions();
    notify_changed();
}

void SessionMenuController::sync_actions() {
    for (const auto& [id, item] : actions_) {
        const auto config = sessions_->config_for(id);
        const QSignalBlocker blocker(item);
        item->setChecked(config.has_value() && config->enabled);
    }
}

std::unique_ptr<ManageSessionsDialog> SessionMenuController::open_dialog() {
    auto dialog = std::make_unique<ManageSessionsDialog>(
        *sessions_,
        [this] {
            sync_actions();
            notify_changed();
        },
        replay_timezone_provider_, reference_datetime_provider_, parent_);
    active_dialog_ = dialog.get();
    struct ClearActive {
        ManageSessionsDialog*& slot;
        ~ClearActive() { slot = nullptr; }
    } clear{active_dialog_};
    dialog_runner_(*dialog);
    sync_actions();
    return dialog;
}

void SessionMenuController::refresh_replay_timezone() {
    if (active_dialog_ != nullptr) active_dialog_->refresh_replay_timezone();
}

}  // namespace tav::indicator_engine_v2
