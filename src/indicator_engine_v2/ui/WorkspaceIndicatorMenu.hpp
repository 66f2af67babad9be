// indicator_engine_v2/ui/WorkspaceIndicatorMenu.hpp
//
// The workspace window's Indicators menu: one favourites store over
// "indicator_favorites.json" of the workspace's Config folder, the library
// controller over the menu and the session menu controller over the session
// presets, both handed to the workspace indicator glue. It lives as a child of
// the menu, so it lasts as long as the window's menu bar.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include "indicator_engine_v2/ui/WorkspaceIndicatorGlue.hpp"
#include "indicators/IndicatorFavoriteManager.hpp"

class QMenu;
class QWidget;

namespace tav::indicator_engine_v2 {

class WorkspaceIndicatorMenu : public QObject {
    Q_OBJECT
public:
    //! `favorites_path` none: favourites are not persisted. The glue must outlive the menu's use of it.
    WorkspaceIndicatorMenu(QMenu* indicators_menu, WorkspaceIndicatorGlue& glue,
                           std::optional<std::filesystem::path> favorites_path,
                           ReplayTimezoneProvider replay_timezone = {}, QWidget* window = nullptr);
    ~WorkspaceIndicatorMenu() override;

    [[nodiscard]] indicators::IndicatorFavoriteManager& favorites() const noexcept { return *favorites_; }
    [[nodiscard]] indicators::IndicatorLibraryMenuController* library_controller() const { return library_; }
    [[nodiscard]] SessionMenuController* session_menu_controller() const { return sessions_; }

private:
    std::unique_ptr<indicators::IndicatorFavoriteManager> favorites_;
    std::unique_ptr<QMenu> session_menu_;
    QPointer<indicators::IndicatorLibraryMenuController> library_;
    QPointer<SessionMenuController> sessions_;
};

}  // namespace tav::indicator_engine_v2
