// indicator_engine_v2/ui/WorkspaceIndicatorMenu.cpp
#include "indicator_engine_v2/ui/WorkspaceIndicatorMenu.hpp"

#include <QMenu>

#include "indicators/IndicatorLibraryRegistry.hpp"

namespace tav::indicator_engine_v2 {

WorkspaceIndicatorMenu::WorkspaceIndicatorMenu(QMenu* indicators_menu, WorkspaceIndicatorGlue& glue,
                                               std::optional<std::filesystem::path> favorites_path,
                                               ReplayTimezoneProvider replay_timezone, QWidget* window)
    : QObject(indicators_menu),
      favorites_(std::make_unique<indicators::IndicatorFavoriteManager>(indicators::indicator_library_registry(),
                                                                        std::move(favorites_path))),
      // The session toggles live in their own menu: the library menu routes to them.
      session_menu_(std::make_unique<QMenu>("Sessions")) {
    WorkspaceIndicatorGlue* target = &glue;
    sessions_ = new SessionMenuController(
        session_menu_.get(), glue.session_presets(),
        [target] { target->refresh_session_manager_preview(); }, std::move(replay_timezone),
        [target] { return target->current_session_reference_datetime(); }, window);
    glue.set_session_menu_controller(sessions_);
    library_ = new indicators::IndicatorLibraryMenuController(
        indicators_menu, indicators::indicator_library_registry(), *favorites_,
        [target](const indicators::IndicatorLibraryEntry& entry) { target->activate_indicator_library_entry(entry); },
        [target] { return target->active_indicator_library_counts(); },
        [target] { target->open_indicator_manager_dialog(); });
    glue.set_indicator_library_controller(library_);
}

WorkspaceIndicatorMenu::~WorkspaceIndicatorMenu() {
    delete library_.data();
    delete sessions_.data();
}

}  // namespace tav::indicator_engine_v2
