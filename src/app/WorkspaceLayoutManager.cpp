// app/WorkspaceLayoutManager.cpp
#include "app/WorkspaceLayoutManager.hpp"

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/StaleTemporaries.hpp"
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

//! Walks a main-window state as QMainWindow::saveState writes it (Qt 6).
//! QMainWindow::restoreState indexes its four dock areas with the positions
//! it reads and trusts the counts, so a damaged or crafted state crashes it;
//! only a state whose every section ends where it should, with its areas in
//! range and its counts within what the bytes can hold, is handed over.
class MainWindowStateWalk {
public:
    explicit MainWindowStateWalk(const QByteArray& bytes) : bytes_(bytes) {}

    [[nodiscard]] bool sound() {
        if (u32() != VERSION_MARKER || !ok_) {
            return false;
        }
        (void)u32();  // the caller's version, checked by Qt itself
        while (ok_ && at_ < bytes_.size()) {
            switch (u8()) {
                case DOCK_AREAS:
                    ok_ = dock_areas();
                    break;
                case FLOATING_TABS:
                    skip(16);  // the group window's rectangle
                    ok_ = ok_ && dock_info(0);
                    break;
                case TOOLBARS:
                    ok_ = toolbars(4);
                    break;
                case TOOLBARS_WITH_GEOMETRY:
                    ok_ = toolbars(8);
                    break;
                default:
                    return false;
            }
        }
        return ok_ && at_ == bytes_.size();
    }

private:
    static constexpr std::uint32_t VERSION_MARKER = 0xff;
    static constexpr std::uint8_t DOCK_AREAS = 0xfd;
    static constexpr std::uint8_t FLOATING_TABS = 0xf9;
    static constexpr std::uint8_t TOOLBARS = 0xfe;
    static constexpr std::uint8_t TOOLBARS_WITH_GEOMETRY = 0xfc;
    static constexpr std::uint8_t SEQUENCE = 0xfc;
    static constexpr std::uint8_t TABS = 0xfa;
    static constexpr std::uint8_t WIDGET = 0xfb;
    static constexpr std::uint32_t AREA_COUNT = 4;
    static constexpr int MAX_NESTING = 32;

    bool dock_areas() {
        const std::uint32_t count = u32();
        if (count > AREA_COUNT) {
            return false;
        }
        for (std::uint32_t i = 0; i < count && ok_; ++i) {
            if (u32() >= AREA_COUNT) {
                return false;
            }
            skip(8);  // the area's size
            ok_ = ok_ && dock_info(0);
        }
        skip(8);  // the central widget's size
        for (int corner = 0; corner < 4 && ok_; ++corner) {
            const std::uint32_t area = u32();
            ok_ = ok_ && (area == 1 || area == 2 || area == 4 || area == 8);
        }
        return ok_;
    }

    //! One dock area's items: widgets, and nested sequences or tab groups.
    bool dock_info(int depth) {
        const std::uint8_t kind = u8();
        if (depth > MAX_NESTING || (kind != SEQUENCE && kind != TABS)) {
            return false;
        }
        if (kind == TABS) {
            skip(4);  // the index of the tab on top
        }
        const std::uint8_t orientation = u8();
        if (orientation != Qt::Horizontal && orientation != Qt::Vertical) {
            return false;
        }
        const std::uint32_t items = count_of(1 + 16);
        for (std::uint32_t i = 0; i < items && ok_; ++i) {
            const std::uint8_t item = u8();
            if (item == WIDGET) {
                string();
                skip(1 + 16);  // the state flags; the place and size, or the floating rectangle
            } else if (item == SEQUENCE) {
                skip(16);
                ok_ = ok_ && dock_info(depth + 1);
            } else {
                return false;
            }
        }
        return ok_;
    }

    bool toolbars(std::size_t geometry_bytes) {
        const std::uint32_t lines = count_of(8);
        for (std::uint32_t line = 0; line < lines && ok_; ++line) {
            if (u32() >= AREA_COUNT) {
                return false;
            }
            const std::uint32_t items = count_of(4 + 1 + 8 + geometry_bytes);
            for (std::uint32_t i = 0; i < items && ok_; ++i) {
                string();
                skip(1 + 8 + geometry_bytes);  // shown and orientation; place and size; the packed geometry
            }
        }
        return ok_;
    }

    //! A count of items at least `item_bytes` long each: more than the rest
    //! of the bytes can hold is damage.
    std::uint32_t count_of(std::size_t item_bytes) {
        const std::uint32_t count = u32();
        if (ok_ && static_cast<std::size_t>(count) * item_bytes > static_cast<std::size_t>(bytes_.size() - at_)) {
            ok_ = false;
        }
        return ok_ ? count : 0;
    }

    //! A QString: its length in bytes (all ones for a null string), then UTF-16.
    void string() {
        const std::uint32_t length = u32();
        if (ok_ && length != 0xffffffffU) {
            ok_ = length % 2 == 0;
            skip(length);
        }
    }

    void skip(std::size_t count) {
        if (!ok_ || count > static_cast<std::size_t>(bytes_.size() - at_)) {
            ok_ = false;
            return;
        }
        at_ += static_cast<qsizetype>(count);
    }

    std::uint8_t u8() {
        const qsizetype start = at_;
        skip(1);
        return ok_ ? static_cast<std::uint8_t>(bytes_[start]) : 0;
    }

    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | u8();
        }
        return value;
    }

    const QByteArray& bytes_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

}  // namespace

WorkspaceLayoutManager::WorkspaceLayoutManager(std::filesystem::path path) : path_(std::move(path)) {
    // What saves a killed process left beside the file.
    (void)core::remove_stale_temporaries_of(path_, core::temp_names::hidden_unique());
}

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
        (void)tav::ui::recover_window_to_available(window);
    }
    if (const auto state = decode(payload, "state"); state && MainWindowStateWalk(*state).sound()) {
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
    try {
        core::publish_text_atomically(path_, capture(window, extra_state).dump(2),
                                      core::AtomicFileOptions{}.with_sync(true));
    } catch (const core::Error&) {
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
