// drawing/ui/DrawingWorkspaceToolbar.cpp
#include "drawing/ui/DrawingWorkspaceToolbar.hpp"

#include <algorithm>
#include <cctype>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Json.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::drawing {

const char* const TOOLBAR_STYLE = R"(
QWidget#DrawingWorkspaceToolbar { background: #111722; border-right: 1px solid #273142; }
QWidget#DrawingWorkspaceToolbar QToolButton, QWidget#DrawingWorkspaceToolbar QPushButton {
    background: #172030; color: #E5ECF6; border: 1px solid #2B3648; border-radius: 4px; font-weight: 700;
}
QWidget#DrawingWorkspaceToolbar QToolButton:hover, QWidget#DrawingWorkspaceToolbar QPushButton:hover {
    background: #223047; border-color: #3F516B;
}
QWidget#DrawingWorkspaceToolbar QToolButton:pressed, QWidget#DrawingWorkspaceToolbar QPushButton:pressed {
    background: #2B3B55;
}
QWidget#DrawingWorkspaceToolbar QToolButton[active="true"] { background: #2D6CDF; border-color: #5790FF; color: white; }
)";

namespace {

constexpr int BUTTON_SIZE = 42;

std::string shortcut_of(std::string_view tool_id) {
    for (const auto& [id, shortcut] : DEFAULT_SHORTCUTS) {
        if (id == tool_id) return std::string(shortcut);
    }
    return {};
}

using tav::ui::qs;

std::string drawing_workspace_toolbar_field(const core::Json& entry, const char* key) { return entry.value(key, std::string()); }

void set_active_look(QWidget* widget, bool active) {
    if (widget->property("active").toBool() == active && widget->property("active").isValid()) return;
    widget->setProperty("active", active);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

std::string category_icon(std::string_view category) {
    static constexpr std::pair<std::string_view, std::string_view> ICONS[] = {
        {"Favorites", "*"}, {"Lines", "/"},      {"Shapes", "[]"},      {"Fibonacci", "F"},
        {"Patterns", "P"},  {"Annotation", "T"}, {"Measurement", "R"}, {"Sessions", "S"}};
    for (const auto& [name, glyph] : ICONS) {
        if (name == category) return std::string(glyph);
    }
    if (category.empty()) return {};
    return QString::fromUtf8(category.data(), static_cast<qsizetype>(category.size())).left(1).toUpper().toStdString();
}

// ---------------------------------------------------------------------------

FavoriteToolButton::FavoriteToolButton(std::string tool_id, MoveCallback on_move, PositionOf position_of,
                                       QWidget* parent)
    : QToolButton(parent), tool_id_(std::move(tool_id)), on_move_(std::move(on_move)),
      position_of_(std::move(position_of)) {
    setAcceptDrops(true);
}

void FavoriteToolButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) press_position_ = event->position().toPoint();
    QToolButton::mousePressEvent(event);
}

void FavoriteToolButton::mouseMoveEvent(QMouseEvent* event) {
    if (press_position_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *press_position_).manhattanLength() >= QApplication::startDragDistance()) {
        press_position_.reset();
        setDown(false);
        auto* drag = new QDrag(this);
        auto* data = new QMimeData();
        data->setText(qs(tool_id_));
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        return;
    }
    QToolButton::mouseMoveEvent(event);
}

void FavoriteToolButton::mouseReleaseEvent(QMouseEvent* event) {
    press_position_.reset();
    QToolButton::mouseReleaseEvent(event);
}

void FavoriteToolButton::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FavoriteToolButton::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FavoriteToolButton::dropEvent(QDropEvent* event) {
    if (accept_drop(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

bool FavoriteToolButton::accept_drop(const QMimeData* data) {
    if (data == nullptr || !data->hasText()) return false;
    const std::string dropped = data->text().toStdString();
    ui::run_guarded("favourite drop", [&] {
        if (on_move_ && position_of_) on_move_(dropped, position_of_(tool_id_));
    });
    return true;
}

// ---------------------------------------------------------------------------

DrawingWorkspaceToolbar::DrawingWorkspaceToolbar(DrawingToolRegistry& registry, FavoriteDrawingManager& favorites,
                                                 DrawingWorkspacePreferenceStore& preferences,
                                                 DrawingToolActivator activate, std::function<void()> cursor,
                                                 std::function<void()> delete_selected,
                                                 std::function<void()> open_manager, QWidget* parent)
    : QWidget(parent),
      registry_(&registry),
      favorites_(&favorites),
      preferences_(&preferences),
      activate_(std::move(activate)),
      cursor_(std::move(cursor)),
      delete_selected_(std::move(delete_selected)),
      open_manager_(std::move(open_manager)) {
    setObjectName("DrawingWorkspaceToolbar");
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(TOOLBAR_STYLE);
    setAcceptDrops(true);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(5, 8, 5, 8);
    column_->setSpacing(7);
    const auto rebuild = [this] { ui::run_guarded("drawing toolbar rebuild", [this] { refresh(); }); };
    favorites_->subscribe(alive_, rebuild);
    preferences_->subscribe(alive_, rebuild);
    refresh();
}

std::vector<QToolButton*> DrawingWorkspaceToolbar::buttons() const { return built_; }

QToolButton* DrawingWorkspaceToolbar::add_button(const QString& text, const QString& tool_tip) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setToolTip(tool_tip);
    button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    column_->addWidget(button, 0, Qt::AlignHCenter);
    built_.push_back(button);
    return button;
}

void DrawingWorkspaceToolbar::refresh() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    category_buttons_.clear();
    favorite_buttons_.clear();
    built_.clear();
    favorites_button_ = nullptr;

    const bool collapsed = preferences_->preferences().collapsed;
    setFixedWidth(collapsed ? 36 : 52);

    cursor_button_ = add_button("X", "Cursor / Select");
    connect(cursor_button_, &QToolButton::clicked, this, ui::guarded("drawing cursor", [this] {
                if (cursor_) cursor_();
                set_active_tool(std::nullopt);
            }));
    QToolButton* collapse = add_button(collapsed ? ">" : "<", "Collapse / Expand Drawing Toolbar");
    // The rebuild this starts only schedules the clicked button for deletion.
    connect(collapse, &QToolButton::clicked, this,
            ui::guarded("drawing toolbar collapse", [this] { toggle_collapsed(); }));

    if (!collapsed) {
        add_favorites();
        add_categories();
        column_->addStretch(1);
        QToolButton* manager = add_button("O", "Drawing Manager");
        connect(manager, &QToolButton::clicked, this, ui::guarded("drawing manager", [this] {
                    if (open_manager_) open_manager_();
                }));
        QToolButton* remove = add_button("Del", "Delete selected drawing");
        connect(remove, &QToolButton::clicked, this, ui::guarded("drawing delete", [this] {
                    if (delete_selected_) delete_selected_();
                }));
    } else {
        column_->addStretch(1);
    }
    apply_active_look();
}

QString DrawingWorkspaceToolbar::tool_tip_of(const std::string& tool_id) const {
    std::string tip = registry_->activation(tool_id).display_name();
    if (const std::string shortcut = shortcut_of(tool_id); !shortcut.empty()) tip += " (" + shortcut + ")";
    return qs(tip);
}

void DrawingWorkspaceToolbar::fill_menu(QMenu* menu, const std::vector<std::string>& tool_ids) {
    for (const std::string& id : tool_ids) {
        const core::Json entry = registry_->discovery_metadata(id);
        QString label = qs(drawing_workspace_toolbar_field(entry, "icon") + "  " + drawing_workspace_toolbar_field(entry, "display_name"));
        if (const std::string shortcut = shortcut_of(id); !shortcut.empty()) label += "\t" + qs(shortcut);
        QAction* action = menu->addAction(label);
        action->setEnabled(entry.value("available", true));
        action->setData(qs(id));
        connect(action, &QAction::triggered, this,
                ui::guarded("drawing tool activation", [this, id] { activate_tool(id); }));
        QAction* pin = menu->addAction(favorites_->is_favorite(id) ? "Unpin from Favorites" : "Pin to Favorites");
        pin->setData(qs(id));
        connect(pin, &QAction::triggered, this, ui::guarded("drawing favourite pin", [this, id] {
                    (void)favorites_->set_favorite(id, !favorites_->is_favorite(id));
                }));
        menu->addSeparator();
    }
}

QToolButton* DrawingWorkspaceToolbar::add_category_button(const std::string& category,
                                                          const std::vector<std::string>& tool_ids) {
    QToolButton* button = add_button(qs(category_icon(category)), qs(category));
    auto* menu = new QMenu(qs(category), button);
    fill_menu(menu, tool_ids);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

void DrawingWorkspaceToolbar::add_favorites() {
    const std::vector<std::string> ids = favorites_->favorite_ids();
    if (ids.empty()) return;
    favorites_button_ = add_category_button("Favorites", ids);
    for (const std::string& id : ids) {
        auto* button = new FavoriteToolButton(
            id, [this](const std::string& tool_id, std::ptrdiff_t position) { move_favorite(tool_id, position); },
            [this](const std::string& tool_id) {
                const auto order = favorites_->all_ids();
                const auto found = std::find(order.begin(), order.end(), tool_id);
                return static_cast<std::ptrdiff_t>(found - order.begin());
            },
            this);
        button->setText(qs(registry_->activation(id).icon()));
        button->setToolTip(tool_tip_of(id));
        button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QToolButton::clicked, this,
                ui::guarded("drawing tool activation", [this, id] { activate_tool(id); }));
        connect(button, &QWidget::customContextMenuRequested, this,
                ui::guarded("favourite menu", [this, id, button](const QPoint& at) {
                    show_favorite_menu(id, button->mapToGlobal(at));
                }));
        column_->addWidget(button, 0, Qt::AlignHCenter);
        built_.push_back(button);
        favorite_buttons_[id] = button;
    }
}

void DrawingWorkspaceToolbar::show_favorite_menu(const std::string& tool_id, const QPoint& global_position) {
    QMenu menu(this);
    QAction* activate = menu.addAction("Activate");
    QAction* unpin = menu.addAction("Unpin from Favorites");
    const QAction* chosen = menu.exec(global_position);
    if (chosen == activate) {
        activate_tool(tool_id);
    } else if (chosen == unpin) {
        (void)favorites_->set_favorite(tool_id, false);
    }
}

void DrawingWorkspaceToolbar::add_categories() {
    std::map<std::string, std::vector<std::string>> groups;
    for (const core::Json& entry : registry_->catalogue(false)) {
        const std::string category = drawing_workspace_toolbar_field(entry, "category");
        if (category == "Favorites") continue;
        groups[category].push_back(drawing_workspace_toolbar_field(entry, "tool_id"));
    }
    std::vector<std::string> order;
    for (std::string_view listed : CATEGORY_ORDER) {
        if (groups.contains(std::string(listed))) order.emplace_back(listed);
    }
    for (const auto& [category, ids] : groups) {  // the map is in plain ascending order
        if (std::find(CATEGORY_ORDER.begin(), CATEGORY_ORDER.end(), category) == CATEGORY_ORDER.end()) {
            order.push_back(category);
        }
    }
    for (const std::string& category : order) {
        category_buttons_[category] = add_category_button(category, groups[category]);
    }
}

void DrawingWorkspaceToolbar::toggle_collapsed() {
    (void)preferences_->set_collapsed(!preferences_->preferences().collapsed);
}

void DrawingWorkspaceToolbar::set_active_tool(std::optional<std::string> tool_id) {
    active_tool_id_ = std::move(tool_id);
    apply_active_look();
}

void DrawingWorkspaceToolbar::apply_active_look() {
    std::optional<std::string> active_category;
    if (active_tool_id_ && registry_->find_activation(*active_tool_id_) != nullptr) {
        active_category = drawing_workspace_toolbar_field(registry_->discovery_metadata(*active_tool_id_), "category");
    }
    if (cursor_button_ != nullptr) set_active_look(cursor_button_, !active_tool_id_.has_value());
    for (const auto& [id, button] : favorite_buttons_) set_active_look(button, active_tool_id_ == id);
    for (const auto& [category, button] : category_buttons_) set_active_look(button, active_category == category);
    if (favorites_button_ != nullptr) set_active_look(favorites_button_, false);
}

void DrawingWorkspaceToolbar::activate_tool(const std::string& tool_id) {
    const std::optional<bool> result = activate_ ? activate_(tool_id) : std::optional<bool>();
    if (result != std::optional<bool>(false)) set_active_tool(tool_id);
}

void DrawingWorkspaceToolbar::move_favorite(const std::string& tool_id, std::ptrdiff_t position) {
    (void)favorites_->move(tool_id, position);
    (void)preferences_->set_favorite_order(favorites_->favorite_ids(false));
}

}  // namespace tav::drawing
