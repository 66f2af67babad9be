// drawing/ui/DrawingWorkspaceToolbar.hpp
//
// The narrow vertical palette beside the chart. It lists no tool of its own:
// the cursor, the favourite tools as one button each in the user's order, a
// pop-up menu per tool category, the drawing manager and delete. Activation,
// cursor, deletion and the manager are the workspace window's callbacks; the
// only state it keeps between runs is the collapsed flag in the drawing
// workspace preferences. Every change of the favourites or the preferences
// rebuilds all its buttons.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QPoint>
#include <QToolButton>
#include <QWidget>

class QMenu;
class QMimeData;
class QVBoxLayout;

namespace tav::drawing {

class DrawingToolRegistry;
class DrawingWorkspacePreferenceStore;
class FavoriteDrawingManager;

inline constexpr std::array<std::string_view, 8> CATEGORY_ORDER{
    "Favorites", "Lines", "Shapes", "Fibonacci", "Patterns", "Annotation", "Measurement", "Sessions"};

//! The glyph of a category button; other categories show their first character upper-cased.
[[nodiscard]] std::string category_icon(std::string_view category);

extern const char* const TOOLBAR_STYLE;

//! Activates a tool; false means it was not activated, anything else (none included) that it was.
using DrawingToolActivator = std::function<std::optional<bool>(const std::string& tool_id)>;

//! A favourite tool's button: a click activates it, a drag reorders the favourites.
class FavoriteToolButton : public QToolButton {
    Q_OBJECT
public:
    using MoveCallback = std::function<void(const std::string& tool_id, std::ptrdiff_t position)>;
    using PositionOf = std::function<std::ptrdiff_t(const std::string& tool_id)>;

    FavoriteToolButton(std::string tool_id, MoveCallback on_move, PositionOf position_of, QWidget* parent = nullptr);
    [[nodiscard]] const std::string& tool_id() const noexcept { return tool_id_; }
    //! A drop of `data` on this button: a text moves that tool to this button's
    //! position among the favourites. False when the data carries no text.
    bool accept_drop(const QMimeData* data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::string tool_id_;
    MoveCallback on_move_;
    PositionOf position_of_;
    std::optional<QPoint> press_position_;
};

class DrawingWorkspaceToolbar : public QWidget {
    Q_OBJECT
public:
    DrawingWorkspaceToolbar(DrawingToolRegistry& registry, FavoriteDrawingManager& favorites,
                            DrawingWorkspacePreferenceStore& preferences, DrawingToolActivator activate,
                            std::function<void()> cursor, std::function<void()> delete_selected,
                            std::function<void()> open_manager, QWidget* parent = nullptr);

    //! Rebuilds every child from the favourites, the catalogue and the collapsed flag.
    void refresh();
    void toggle_collapsed();
    //! Marks a tool as active (none: the cursor) on every button.
    void set_active_tool(std::optional<std::string> tool_id);
    [[nodiscard]] const std::optional<std::string>& active_tool_id() const noexcept { return active_tool_id_; }

    //! Moves a dropped favourite to `position` and stores the whole order in the preferences.
    void move_favorite(const std::string& tool_id, std::ptrdiff_t position);
    //! Activates from the toolbar: marks it active unless the activation refused.
    void activate_tool(const std::string& tool_id);

    [[nodiscard]] const std::map<std::string, QToolButton*>& category_buttons() const noexcept {
        return category_buttons_;
    }
    [[nodiscard]] const std::map<std::string, FavoriteToolButton*>& favorite_buttons() const noexcept {
        return favorite_buttons_;
    }
    [[nodiscard]] QToolButton* cursor_button() const noexcept { return cursor_button_; }
    [[nodiscard]] QToolButton* favorites_button() const noexcept { return favorites_button_; }
    //! The buttons of the current build, top to bottom.
    [[nodiscard]] std::vector<QToolButton*> buttons() const;

private:
    QToolButton* add_button(const QString& text, const QString& tool_tip);
    QToolButton* add_category_button(const std::string& category, const std::vector<std::string>& tool_ids);
    void fill_menu(QMenu* menu, const std::vector<std::string>& tool_ids);
    void add_favorites();
    void add_categories();
    void apply_active_look();
    void show_favorite_menu(const std::string& tool_id, const QPoint& global_position);
    [[nodiscard]] QString tool_tip_of(const std::string& tool_id) const;

    DrawingToolRegistry* registry_;
    FavoriteDrawingManager* favorites_;
    DrawingWorkspacePreferenceStore* preferences_;
    DrawingToolActivator activate_;
    std::function<void()> cursor_;
    std::function<void()> delete_selected_;
    std::function<void()> open_manager_;
    QVBoxLayout* column_ = nullptr;
    std::map<std::string, QToolButton*> category_buttons_;
    std::map<std::string, FavoriteToolButton*> favorite_buttons_;
    QToolButton* cursor_button_ = nullptr;
    QToolButton* favorites_button_ = nullptr;
    std::vector<QToolButton*> built_;
    std::optional<std::string> active_tool_id_;
    //! Lapses with the toolbar, so the stores never call a destroyed one.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tav::drawing
