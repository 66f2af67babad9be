// indicators/ui/IndicatorLibraryMenuController.hpp
//
// Turns a menu into the searchable indicator library: the search field, one
// hidden search action per entry (shown while searching), one submenu per
// family, and "Manage Indicators". Entry labels carry the favourite star, the
// icon, the name and the count of active indicators. Typing anywhere in the
// open menu starts a search; a right-click on an entry toggles its star
// without activating it. The controller lives as a child of the menu.
//
// Safe form chosen: every slot and the event filter are exception
// boundaries. A failed activation or favourite write is logged and reported
// once through the error reporter (by default a warning box over the menu's
// window) with a fixed message; the menu then shows the state as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "indicators/IndicatorFavoriteManager.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"

class QAction;
class QMenu;

namespace tav::indicators {

class IndicatorSearchEdit;

//! The style sheet of the library menu and of each family submenu.
extern const char* const INDICATOR_MENU_STYLE;

inline constexpr const char* ENTRY_TOOLTIP = "Select to configure and add. Right-click to toggle Favorite.";
inline constexpr const char* NO_INDICATORS_TEXT = "No indicators available";
inline constexpr const char* MANAGE_INDICATORS_TEXT = "⚙  Manage Indicators";
inline constexpr const char* SEARCH_PLACEHOLDER = "Search Indicators...";
//! Shown when a menu command fails.
inline constexpr const char* INDICATOR_MENU_ACTION_FAILED = "The indicator menu action could not be completed.";
inline constexpr const char* INDICATOR_FAVORITE_SAVE_FAILED = "The indicator favorites could not be saved.";

//! Indicator type to number of active instances.
using IndicatorCounts = std::map<std::string, std::int64_t, std::less<>>;

//! "<star>  <icon>  <name><status>": "★  R  RSI ✓", "☆  E  EMA (2)".
[[nodiscard]] QString indicator_entry_label(const IndicatorLibraryEntry& entry, bool favorite, std::int64_t count);

class IndicatorLibraryMenuController : public QObject {
    Q_OBJECT
public:
    using ActivateCallback = std::function<void(const IndicatorLibraryEntry& entry)>;
    using CountsCallback = std::function<IndicatorCounts()>;
    using ManageCallback = std::function<void()>;
    using ErrorReporter = std::function<void(const QString& message)>;

    //! Clears `menu` and builds its content; the registry and the store must outlive the controller.
    IndicatorLibraryMenuController(QMenu* menu, const IndicatorLibraryRegistry& registry,
                                   IndicatorFavoriteManager& favorites, ActivateCallback activate,
                                   CountsCallback active_counts = {}, ManageCallback manage = {});
    ~IndicatorLibraryMenuController() override;

    void refresh();
    void apply_filter(const QString& query);
    [[nodiscard]] std::vector<const IndicatorLibraryEntry*> visible_search_entries() const;
    void move_search_selection(int delta);
    void activate_search_selection();

    void set_error_reporter(ErrorReporter reporter) { error_reporter_ = std::move(reporter); }

    [[nodiscard]] QMenu* menu() const noexcept { return menu_; }
    [[nodiscard]] IndicatorSearchEdit* search_edit() const noexcept { return search_edit_; }
    //! The search action of a type, or null.
    [[nodiscard]] QAction* search_action(const std::string& indicator_type) const;
    //! The submenu of a family of FAMILY_ORDER, or null.
    [[nodiscard]] QMenu* family_menu(const std::string& family) const;
    [[nodiscard]] QAction* search_separator() const noexcept { return search_separator_; }
    [[nodiscard]] QAction* manage_action() const noexcept { return manage_action_; }
    [[nodiscard]] int search_position() const noexcept { return search_position_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* make_entry_action(const IndicatorLibraryEntry& entry, QMenu* owner);
    void activate_entry(const IndicatorLibraryEntry& entry);
    void toggle_favorite(const std::string& indicator_type);
    [[nodiscard]] IndicatorCounts counts() const;
    void report(const char* message) const;
    bool filter_event(QObject* watched, QEvent* event);

    QPointer<QMenu> menu_;
    const IndicatorLibraryRegistry* registry_;
    IndicatorFavoriteManager* favorites_;
    ActivateCallback activate_;
    CountsCallback active_counts_;
    ManageCallback manage_;
    ErrorReporter error_reporter_;
    IndicatorSearchEdit* search_edit_ = nullptr;
    QAction* search_separator_ = nullptr;
    QAction* manage_action_ = nullptr;
    std::vector<std::pair<const IndicatorLibraryEntry*, QAction*>> search_actions_;
    std::vector<std::pair<std::string, QMenu*>> family_menus_;
    int search_position_ = 0;
    //! The favourites store holds this weakly; it lapses with the controller.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace tav::indicators
