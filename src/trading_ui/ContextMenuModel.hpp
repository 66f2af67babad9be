// trading_ui/ContextMenuModel.hpp
//
// A context menu as plain data: entries with an id and a text, separators
// and submenus. The workspace builds its chart menus this way and hands them
// to the prompts, which show them (Qt's modal `exec` in production) and
// answer the id of the chosen entry; tests script the choice. Qt-free.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tav::trading_ui {

struct ContextMenuEntry {
    //! The answer when this entry is chosen; empty for separators and submenus.
    std::string id;
    std::string text;
    bool separator = false;
    bool enabled = true;
    //! Non-empty: the entry opens this submenu.
    std::vector<ContextMenuEntry> children;

    [[nodiscard]] static ContextMenuEntry action(std::string id, std::string text, bool enabled = true) {
        ContextMenuEntry entry;
        entry.id = std::move(id);
        entry.text = std::move(text);
        entry.enabled = enabled;
        return entry;
    }
    [[nodiscard]] static ContextMenuEntry divider() {
        ContextMenuEntry entry;
        entry.separator = true;
        return entry;
    }
    [[nodiscard]] static ContextMenuEntry submenu(std::string text, std::vector<ContextMenuEntry> children) {
        ContextMenuEntry entry;
        entry.text = std::move(text);
        entry.children = std::move(children);
        return entry;
    }
};

using ContextMenu = std::vector<ContextMenuEntry>;

//! The texts of a menu level, separators as "-" and submenus by their text.
[[nodiscard]] inline std::vector<std::string> context_menu_texts(const ContextMenu& menu) {
    std::vector<std::string> texts;
    texts.reserve(menu.size());
    for (const auto& entry : menu) texts.push_back(entry.separator ? std::string("-") : entry.text);
    return texts;
}

//! The submenu with that text at the top level, or null.
[[nodiscard]] inline const ContextMenu* context_submenu(const ContextMenu& menu, const std::string& text) {
    for (const auto& entry : menu) {
        if (!entry.separator && !entry.children.empty() && entry.text == text) return &entry.children;
    }
    return nullptr;
}

}  // namespace tav::trading_ui
