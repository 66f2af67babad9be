// app/WorkspaceLayoutManager.cpp
#include "app/WorkspaceLayoutManager.hpp"

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <fstream>
#include <optional>
#include <sstream>

#include "storage/UserDataManager.hpp"
#include "ui/desktop_geometry.hpp"

namespace tav::app {
namespace {

std::string encode(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

//! Standard base64: characters outside the alphabet are dropped first; wrong
//! padding, or nothing left, counts as absent.
std::optional<QByteArray> decode(const core::Json& payload, const char* key) {
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_string()) {
        return std::nullopt;
    }
    QByteArray kept;
    for (const char c : found->get_ref<const std::string&>()) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                              c == '/' || c == '=';
        if (alphabet) {
            kept.append(c);
        }
    }
    if (kept.isEmpty() || kept.size() % 4 != 0) {
        return std::nullopt;
    }
    const auto result =
        QByteArray::fromBase64Encoding(kept, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.isEmpty()) {
        return std::nullopt;
    }
    return result.decoded;
}

}  // namespace

WorkspaceLayoutManager::WorkspaceLayoutManager(std::filesystem::path path) : path_(std::move(path)) {}

std::filesystem::path WorkspaceLayoutManager::default_path() {
    static const std::filesystem::path computed = [] {
        try {
            return storage::UserDataManager().get_config_directory() / WORKSPACE_LAYOUT_FILE_NAME;
        } catch (const std::exception&) {
            return std::filesystem::path(WORKSPACE_LAYOUT_FILE_NAME);
        }
    }();
    return computed;
}

core::Json WorkspaceLayoutManager::capture(const QMainWindow& window, const core::Json& extra_state) const {
    core::Json docks = core::Json::object();
    for (const QDockWidget* dock : window.findChildren<QDockWidget*>()) {
        if (!dock->objectName().isEmpty()) {
            docks[dock->objectName().toStdString()] = dock->isVisible();
        }
    }
    core::Json layout = core::Json::object();
    layout["version"] = 1;
    layout["geometry"] = encode(window.saveGeometry());
    layout["state"] = encode(window.saveState());
    layout["docks"] = std::move(docks);
    layout["extra"] = extra_state.is_object() ? extra_state : core::Json::object();
    return layout;
}

core::Json WorkspaceLayoutManager::apply(QMainWindow& window, const core::Json& payload) const {
    if (!payload.is_object() || payload.empty()) {
        return core::Json::object();
    }
    if (const auto geometry = decode(payload, "geometry")) {
        (void)window.restoreGeometry(*geometry);
        (void)ui::recover_window_to_available(window);
    }
    if (const auto state = decode(payload, "state")) {
        (void)window.restoreState(*state);
    }
    const auto docks = payload.find("docks");
    if (docks != payload.end() && docks->is_object()) {
        for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
            const auto entry = docks->find(dock->objectName().toStdString());
            if (dock->objectName().isEmpty() || entry == docks->end()) {
                continue;
            }
            const bool visible = entry->is_boolean() ? entry->get<bool>()
                                 : entry->is_number() ? entry->get<double>() != 0.0
                                 : entry->is_string() ? !entry->get_ref<const std::string&>().empty()
                                                      : !entry->is_null();
            dock->setVisible(visible);
        }
    }
    const auto extra = payload.find("extra");
    return extra != payload.end() && extra->is_object() ? *extra : core::Json::object();
}

void WorkspaceLayoutManager::save(const QMainWindow& window, const core::Json& extra_state) const {
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path());
    }
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << capture(window, extra_state).dump(2);
    if (!out) {
        throw std::runtime_error("The workspace layout could not be written.");
    }
}

core::Json WorkspaceLayoutManager::restore(QMainWindow& window) const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        return core::Json::object();
    }
    std::stringstream text;
    text << in.rdbuf();
    const core::Json payload = core::Json::parse(text.str(), nullptr, false);
    if (payload.is_discarded()) {
        return core::Json::object();
    }
    return apply(window, payload);
}

}  // namespace tav::app
