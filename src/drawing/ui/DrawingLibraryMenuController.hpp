// drawing/ui/DrawingLibraryMenuController.hpp
//
// The "Drawings" menu: the whole tool catalogue, one submenu per category in
// alphabetical order (unavailable tools listed but disabled), and "Manage
// Favorites" with a check box per tool. It is rebuilt every time it is about
// to open, so it always shows the catalogue and favourites of that moment.
//
// Also the compact favourites column `FavoriteDrawingToolbar`, which the
// workspace does not build but other layouts may.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace tav::drawing {

class DrawingToolRegistry;
class FavoriteDrawingManager;

class DrawingLibraryMenuController : public QObject {
    Q_OBJECT
public:
    //! Activates a tool; the result is not used here.
    using Activate = std::function<void(const std::string& tool_id)>;

    DrawingLibraryMenuController(QMenu* menu, DrawingToolRegistry& registry, FavoriteDrawingManager& favorites,
                                 Activate activate, QObject* parent = nullptr);

    void rebuild();

    [[nodiscard]] const std::map<std::string, QAction*>& tool_actions() const noexcept { return tool_actions_; }
    [[nodiscard]] const std::map<std::string, QAction*>& favorite_actions() const noexcept {
        return favorite_actions_;
    }

private:
    QMenu* menu_;
    DrawingToolRegistry* registry_;
    FavoriteDrawingManager* favorites_;
    Activate activate_;
    std::map<std::string, QAction*> tool_actions_;
    std::map<std::string, QAction*> favorite_actions_;
};

//! A compact favourites column: the cursor, one button per available
//! favourite, and delete; rebuilt whenever the favourites change.
class FavoriteDrawingToolbar : public QWidget {
    Q_OBJECT
public:
    FavoriteDrawingToolbar(DrawingToolRegistry& registry, FavoriteDrawingManager& favorites,
                           std::function<void(const std::string&)> activate, std::function<void()> cursor,
                           std::function<void()> delete_selected, const QString& button_style,
                           QWidget* parent = nullptr);

    void rebuild_favorites();
    [[nodiscard]] const std::map<std::string, QPushButton*>& favorite_buttons() const noexcept {
        return favorite_buttons_;
    }

private:
    QPushButton* make_button(const QString& text, const QString& tool_tip);

    DrawingToolRegistry* registry_;
    FavoriteDrawingManager* favorites_;
    std::function<void(const std::string&)> activate_;
    QString button_style_;
    QVBoxLayout* column_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    std::map<std::string, QPushButton*> favorite_buttons_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tav::drawing
