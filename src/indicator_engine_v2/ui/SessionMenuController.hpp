// indicator_engine_v2/ui/SessionMenuController.hpp
//
// Keeps a menu of checkable session toggles and "Manage Sessions..." in step
// with the session presets and runs the session manager dialog. The workspace
// window builds one with its menus and keeps it for its lifetime.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "indicator_engine_v2/ui/ManageSessionsDialog.hpp"

class QAction;
class QMenu;
class QWidget;

namespace tav::indicator_engine_v2 {

class SessionMenuController : public QObject {
    Q_OBJECT
public:
    //! Runs a dialog modally; the workspace uses `exec`, tests close it themselves.
    using DialogRunner = std::function<void(ManageSessionsDialog&)>;

    SessionMenuController(QMenu* menu, SessionPresetManager& sessions, SessionChangedCallback on_changed = {},
                          ReplayTimezoneProvider replay_timezone_provider = {},
                          ReferenceInstantProvider reference_datetime_provider = {}, QWidget* parent = nullptr);

    void toggle(const std::string& session_id, bool enabled);
    //! Disables every enabled session, keeping its settings.
    void remove_all_overlays();
    //! Sets each check mark to whether its session is configured and enabled, firing no toggle.
    void sync_actions();
    //! Runs the dialog over the same presets; returns it after it closed.
    std::unique_ptr<ManageSessionsDialog> open_dialog();
    void refresh_replay_timezone();

    [[nodiscard]] QAction* action(const std::string& session_id) const;
    [[nodiscard]] QAction* manage_action() const { return manage_action_; }
    [[nodiscard]] ManageSessionsDialog* active_dialog() const { return active_dialog_; }
    void set_dialog_runner(DialogRunner runner) { dialog_runner_ = std::move(runner); }

private:
    void notify_changed();

    QMenu* menu_;
    SessionPresetManager* sessions_;
    SessionChangedCallback on_changed_;
    ReplayTimezoneProvider replay_timezone_provider_;
    ReferenceInstantProvider reference_datetime_provider_;
    QWidget* parent_;
    std::map<std::string, QAction*> actions_;
    QAction* manage_action_ = nullptr;
    ManageSessionsDialog* active_dialog_ = nullptr;
    DialogRunner dialog_runner_;
};

}  // namespace tav::indicator_engine_v2
