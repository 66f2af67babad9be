// indicators/ui/IndicatorLibraryMenuController.cpp
#include "indicators/ui/IndicatorLibraryMenuController.hpp"

#include <QAction>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>
#include <algorithm>

#include "indicators/ui/IndicatorSearchEdit.hpp"
#include "ui/guarded.hpp"

namespace tav::indicators {

const char* const INDICATOR_MENU_STYLE =
    "QMenu { background: #111722; color: #DCE3EE; border: 1px solid #30394A; border-radius: 7px;"
    " padding: 8px 6px; min-width: 320px; font-family: \"Segoe UI\"; font-size: 13px; }"
    " QMenu::item { min-height: 22px; padding: 8px 30px 8px 14px; margin: 1px 3px; border-radius: 5px; }"
    " QMenu::item:selected { background: #23324A; color: #FFFFFF; }"
    " QMenu::item:disabled { color: #687386; }"
    " QMenu::separator { height: 1px; background: #2A3342; margin: 7px 10px; }"
    " QMenu::right-arrow { margin-right: 10px; }"
    " QLineEdit#indicatorLibrarySearch { min-height: 28px; padding: 5px 10px; margin: 2px 5px 7px 5px;"
    " color: #EEF3FA; background: #0B1018; border: 1px solid #354158; border-radius: 6px;"
    " selection-background-color: #315A8C; }"
    " QLineEdit#indicatorLibrarySearch:focus { border: 1px solid #5B8FD1; }";

namespace {

//! Empties a submenu without deleting its actions now: the action whose
//! trigger refreshes the menu is still being emitted.
void empty_menu(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        menu.removeAction(action);
        if (action->parent() == &menu) action->deleteLater();
    }
}

QFont demi_bold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

QString indicator_entry_label(const IndicatorLibraryEntry& entry, bool favorite, std::int64_t count) {
    QString label = favorite ? QStringLiteral("★  ") : QStringLiteral("☆  ");
    if (!entry.icon().empty()) label += QString::fromStdString(entry.icon()) + QStringLiteral("  ");
    label += QString::fromStdString(entry.display_name());
    if (count == 1) {
        label += QStringLiteral(" ✓");
    } else if (count > 1) {
        label += QStringLiteral(" (%1)").arg(count);
    }
    return label;
}

IndicatorLibraryMenuController::IndicatorLibraryMenuController(QMenu* menu, const IndicatorLibraryRegistry& registry,
                                                               IndicatorFavoriteManager& favorites,
                                                               ActivateCallback activate, CountsCallback active_counts,
                                                               ManageCallback manage)
    : QObject(menu),
      menu_(menu),
      registry_(&registry),
      favorites_(&favorites),
      activate_(std::move(activate)),
      active_counts_(std::move(active_counts)),
      manage_(std::move(manage)) {
    menu->clear();
    menu->setObjectName("indicatorLibraryMenu");
    menu->setStyleSheet(INDICATOR_MENU_STYLE);

    search_edit_ = new IndicatorSearchEdit(*this, menu);
    search_edit_->setObjectName("indicatorLibrarySearch");
    search_edit_->setMinimumWidth(280);
    auto* search_item = new QWidgetAction(menu);
    search_item->setDefaultWidget(search_edit_);
    menu->addAction(search_item);
    connect(search_edit_, &QLineEdit::textChanged, this,
            ui::guarded("IndicatorLibraryMenu.search", [this](const QString& text) { apply_filter(text); }));

    menu->addSeparator();
    for (const IndicatorLibraryEntry* entry : registry_->entries()) {
        QAction* action = make_entry_action(*entry, menu);
        action->setVisible(false);
        menu->addAction(action);
        search_actions_.emplace_back(entry, action);
    }
    search_separator_ = menu->addSeparator();
    search_separator_->setVisible(false);

    for (std::size_t i = 0; i < FAMILY_ORDER.size(); ++i) {
        const QString family = QString::fromUtf8(FAMILY_ORDER[i].data(), static_cast<int>(FAMILY_ORDER[i].size()));
        const QString icon = QString::fromUtf8(FAMILY_ICONS[i].data(), static_cast<int>(FAMILY_ICONS[i].size()));
        QMenu* submenu = menu->addMenu(icon + QStringLiteral("  ") + family);
        submenu->setObjectName(QStringLiteral("indicatorFamily_") + QString(family).replace(' ', '_'));
        submenu->setStyleSheet(INDICATOR_MENU_STYLE);
        submenu->installEventFilter(this);
        submenu->menuAction()->setFont(demi_bold(submenu->menuAction()->font()));
        family_menus_.emplace_back(std::string(FAMILY_ORDER[i]), submenu);
    }

    menu->addSeparator();
    manage_action_ = menu->addAction(MANAGE_INDICATORS_TEXT);
    manage_action_->setFont(demi_bold(manage_action_->font()));
    connect(manage_action_, &QAction::triggered, this,
            ui::guarded(
                "IndicatorLibraryMenu.manage",
                [this] {
                    if (manage_) manage_();
                },
                [this](const std::string&) { report(INDICATOR_MENU_ACTION_FAILED); }));

    menu->installEventFilter(this);
    refresh();

    favorites_->subscribe(lifetime_, [this] { refresh(); });
    connect(menu, &QMenu::aboutToShow, this, ui::guarded("IndicatorLibraryMenu.about_to_show", [this] {
                refresh();
                QTimer::singleShot(0, this, ui::guarded("IndicatorLibraryMenu.focus_search", [this] {
                                       if (search_edit_ != nullptr) search_edit_->setFocus(Qt::PopupFocusReason);
                                   }));
            }));
}

IndicatorLibraryMenuController::~IndicatorLibraryMenuController() { lifetime_.reset(); }

QAction* IndicatorLibraryMenuController::make_entry_action(const IndicatorLibraryEntry& entry, QMenu* owner) {
    auto* action = new QAction(owner);
    action->setData(QString::fromStdString(entry.indicator_type()));
    action->setToolTip(ENTRY_TOOLTIP);
    const IndicatorLibraryEntry* chosen = &entry;
    connect(action, &QAction::triggered, this,
            ui::guarded("IndicatorLibraryMenu.activate", [this, chosen] { activate_entry(*chosen); }));
    return action;
}

void IndicatorLibraryMenuController::activate_entry(const IndicatorLibraryEntry& entry) {
    // A failure of the activation is reported; the menu is refreshed either way.
    ui::run_guarded(
        "IndicatorLibraryMenu.activate_entry", [&] { activate_(entry); },
        [this](const std::string&) { report(INDICATOR_MENU_ACTION_FAILED); });
    refresh();
}

IndicatorCounts IndicatorLibraryMenuController::counts() const {
    return active_counts_ ? active_counts_() : IndicatorCounts{};
}

void IndicatorLibraryMenuController::refresh() {
    if (menu_ == nullptr) return;
    const IndicatorCounts active = counts();
    const auto count_of = [&active](const std::string& type) -> std::int64_t {
        const auto found = active.find(type);
        return found == active.end() ? 0 : found->second;
    };
    for (auto& [family, submenu] : family_menus_) {
        empty_menu(*submenu);
        std::vector<const IndicatorLibraryEntry*> listed;
        if (family == "Favorites") {
            for (const std::string& type : favorites_->favorite_ids()) {
                if (const IndicatorLibraryEntry* entry = registry_->find_visible(type)) listed.push_back(entry);
            }
        } else {
            listed = registry_->entries(family);
        }
        if (listed.empty()) {
            submenu->addAction(NO_INDICATORS_TEXT)->setEnabled(false);
            continue;
        }
        for (const IndicatorLibraryEntry* entry : listed) {
            QAction* action = make_entry_action(*entry, submenu);
            action->setText(indicator_entry_label(*entry, favorites_->is_favorite(entry->indicator_type()),
                                                  count_of(entry->indicator_type())));
            submenu->addAction(action);
        }
    }
    for (auto& [entry, action] : search_actions_) {
        action->setText(
            indicator_entry_label(*entry, favorites_->is_favorite(entry->indicator_type()), count_of(entry->indicator_type())));
    }
    apply_filter(search_edit_->text());
}

void IndicatorLibraryMenuController::apply_filter(const QString& query) {
    if (menu_ == nullptr) return;
    const std::string text = query.toStdString();
    const bool searching = !trim_text(text).empty();
    std::vector<const IndicatorLibraryEntry*> matches;
    if (searching) registry_->search_into(text, matches);
    for (auto& [family, submenu] : family_menus_) submenu->menuAction()->setVisible(!searching);
    for (auto& [entry, action] : search_actions_) {
        const bool shown = searching && std::find(matches.begin(), matches.end(), entry) != matches.end();
        if (action->isVisible() != shown) action->setVisible(shown);
    }
    search_separator_->setVisible(searching);
    search_position_ = 0;
    if (!matches.empty()) menu_->setActiveAction(search_action(matches.front()->indicator_type()));
}

std::vector<const IndicatorLibraryEntry*> IndicatorLibraryMenuController::visible_search_entries() const {
    std::vector<const IndicatorLibraryEntry*> result;
    const std::string text = search_edit_->text().toStdString();
    if (trim_text(text).empty()) return result;
    registry_->search_into(text, result);
    std::erase_if(result, [this](const IndicatorLibraryEntry* entry) {
        const QAction* action = search_action(entry->indicator_type());
        return action == nullptr || !action->isVisible();
    });
    return result;
}

void IndicatorLibraryMenuController::move_search_selection(int delta) {
    if (menu_ == nullptr) return;
    const std::vector<const IndicatorLibraryEntry*> visible = visible_search_entries();
    if (visible.empty()) {
        std::vector<QAction*> shown;
        for (auto& [family, submenu] : family_menus_) {
            if (submenu->menuAction()->isVisible()) shown.push_back(submenu->menuAction());
        }
        if (shown.empty()) return;
        menu_->setActiveAction(delta >= 0 ? shown.front() : shown.back());
        search_edit_->clearFocus();
        return;
    }
    const int size = static_cast<int>(visible.size());
    search_position_ = ((search_position_ + delta) % size + size) % size;
    menu_->setActiveAction(search_action(visible[static_cast<std::size_t>(search_position_)]->indicator_type()));
}

void IndicatorLibraryMenuController::activate_search_selection() {
    const std::vector<const IndicatorLibraryEntry*> visible = visible_search_entries();
    if (visible.empty()) return;
    const std::size_t position = std::min(static_cast<std::size_t>(std::max(search_position_, 0)), visible.size() - 1);
    activate_entry(*visible[position]);
}

QAction* IndicatorLibraryMenuController::search_action(const std::string& indicator_type) const {
    for (const auto& [entry, action] : search_actions_) {
        if (entry->indicator_type() == indicator_type) return action;
    }
    return nullptr;
}

QMenu* IndicatorLibraryMenuController::family_menu(const std::string& family) const {
    for (const auto& [name, submenu] : family_menus_) {
        if (name == family) return submenu;
    }
    return nullptr;
}

void IndicatorLibraryMenuController::toggle_favorite(const std::string& indicator_type) {
    ui::run_guarded(
        "IndicatorLibraryMenu.toggle_favorite", [&] { (void)favorites_->toggle(indicator_type); },
        [this](const std::string&) { report(INDICATOR_FAVORITE_SAVE_FAILED); });
}

void IndicatorLibraryMenuController::report(const char* message) const {
    if (error_reporter_) {
        error_reporter_(QString::fromUtf8(message));
        return;
    }
    QWidget* parent = menu_ != nullptr ? menu_->window() : nullptr;
    if (menu_ != nullptr) menu_->close();
    QMessageBox::warning(parent != nullptr && parent->parentWidget() != nullptr ? parent->parentWidget() : parent,
                         QStringLiteral("Indicators"), QString::fromUtf8(message));
}

bool IndicatorLibraryMenuController::eventFilter(QObject* watched, QEvent* event) {
    bool consumed = false;
    ui::run_guarded("IndicatorLibraryMenu.event_filter", [&] { consumed = filter_event(watched, event); });
    return consumed || QObject::eventFilter(watched, event);
}

bool IndicatorLibraryMenuController::filter_event(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool modified = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
        if (modified || text.isEmpty() || !text.at(0).isPrint()) return false;
        search_edit_->setFocus(Qt::OtherFocusReason);
        search_edit_->insert(text);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr) return false;
        QAction* action = menu->actionAt(mouse->position().toPoint());
        if (action == nullptr || action->data().typeId() != QMetaType::QString) return false;
        const std::string type = action->data().toString().toStdString();
        if (registry_->find_visible(type) == nullptr) return false;
        toggle_favorite(type);
        return true;
    }
    return false;
}

}  // namespace tav::indicators
