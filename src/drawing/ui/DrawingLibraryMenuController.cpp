// drawing/ui/DrawingLibraryMenuController.cpp
#include "drawing/ui/DrawingLibraryMenuController.hpp"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Json.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::drawing {

namespace {

using tav::ui::qs;

std::string field(const core::Json& entry, const char* key) { return entry.value(key, std::string()); }

}  // namespace

DrawingLibraryMenuController::DrawingLibraryMenuController(QMenu* menu, DrawingToolRegistry& registry,
                                                           FavoriteDrawingManager& favorites, Activate activate,
                                                           QObject* parent)
    : QObject(parent), menu_(menu), registry_(&registry), favorites_(&favorites), activate_(std::move(activate)) {
    connect(menu_, &QMenu::aboutToShow, this, ui::guarded("drawing library menu", [this] { rebuild(); }));
    rebuild();
}

void DrawingLibraryMenuController::rebuild() {
    menu_->clear();
    tool_actions_.clear();
    favorite_actions_.clear();
    const std::vector<core::Json> catalogue = registry_->catalogue(true);

    // Categories in case-insensitive order; entries keep catalogue order.
    std::vector<std::pair<QString, std::vector<const core::Json*>>> groups;
    for (const core::Json& entry : catalogue) {
        const QString category = qs(field(entry, "category"));
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == category; });
        if (found == groups.end()) {
            groups.emplace_back(category, std::vector<const core::Json*>{});
            found = std::prev(groups.end());
        }
        found->second.push_back(&entry);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [category, entries] : groups) {
        QMenu* submenu = menu_->addMenu(category);
        for (const core::Json* entry : entries) {
            const std::string id = field(*entry, "tool_id");
            QAction* action = submenu->addAction(qs(field(*entry, "icon") + "  " + field(*entry, "display_name")));
            action->setEnabled(entry->value("available", true));
            action->setData(qs(id));
            connect(action, &QAction::triggered, this, ui::guarded("drawing library activation", [this, id] {
                        if (activate_) activate_(id);
                    }));
            tool_actions_[id] = action;
        }
    }
    menu_->addSeparator();
    QMenu* manage = menu_->addMenu("Manage Favorites");
    for (const core::Json& entry : catalogue) {
        const std::string id = field(entry, "tool_id");
        QAction* action = manage->addAction(qs(field(entry, "display_name")));
        action->setCheckable(true);
        action->setChecked(favorites_->is_favorite(id));
        action->setEnabled(entry.value("available", true));
        action->setData(qs(id));
        connect(action, &QAction::toggled, this, ui::guarded("drawing library favourite", [this, id](bool checked) {
                    (void)favorites_->set_favorite(id, checked);
                }));
        favorite_actions_[id] = action;
    }
}

// ---------------------------------------------------------------------------

FavoriteDrawingToolbar::FavoriteDrawingToolbar(DrawingToolRegistry& registry, FavoriteDrawingManager& favorites,
                                               std::function<void(const std::string&)> activate,
                                               std::function<void()> cursor, std::function<void()> delete_selected,
                                               const QString& button_style, QWidget* parent)
    : QWidget(parent), registry_(&registry), favorites_(&favorites), activate_(std::move(activate)),
      button_style_(button_style) {
    setFixedWidth(52);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet("background: #1E222D;");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(5, 8, 5, 8);
    column_->setSpacing(8);
    QPushButton* cursor_button = make_button("X", "Cursor");
    connect(cursor_button, &QPushButton::clicked, this, ui::guarded("drawing cursor", [cursor] {
                if (cursor) cursor();
            }));
    column_->addWidget(cursor_button);
    delete_button_ = make_button("Del", "Delete selected drawing");
    connect(delete_button_, &QPushButton::clicked, this, ui::guarded("drawing delete", [delete_selected] {
                if (delete_selected) delete_selected();
            }));
    column_->addWidget(delete_button_);
    column_->addStretch(1);
    favorites_->subscribe(alive_, [this] { ui::run_guarded("favourites column", [this] { rebuild_favorites(); }); });
    rebuild_favorites();
}

QPushButton* FavoriteDrawingToolbar::make_button(const QString& text, const QString& tool_tip) {
    auto* button = new QPushButton(text, this);
    button->setToolTip(tool_tip);
    button->setFixedSize(42, 42);
    button->setStyleSheet(button_style_);
    return button;
}

void FavoriteDrawingToolbar::rebuild_favorites() {
    for (const auto& [id, button] : favorite_buttons_) {
        column_->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    favorite_buttons_.clear();
    for (const std::string& id : favorites_->favorite_ids()) {
        const DrawingToolActivation& activation = registry_->activation(id);
        QPushButton* button = make_button(qs(activation.icon()), qs(activation.display_name()));
        button->setProperty("drawingToolId", qs(id));
        connect(button, &QPushButton::clicked, this, ui::guarded("drawing tool activation", [this, id] {
                    if (activate_) activate_(id);
                }));
        column_->insertWidget(column_->indexOf(delete_button_), button);
        favorite_buttons_[id] = button;
    }
}

}  // namespace tav::drawing
