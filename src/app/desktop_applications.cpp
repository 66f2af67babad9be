// app/desktop_applications.cpp
#include "app/desktop_applications.hpp"

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <system_error>

namespace tav::app {
namespace {

namespace fs = std::filesystem;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

//! The ";"-separated items of a key-file list value, empty ones left out.
std::vector<std::string> list_items(std::string_view value) {
    std::vector<std::string> items;
    while (!value.empty()) {
        const auto end = value.find(';');
        const std::string_view item = trimmed(value.substr(0, end));
        if (!item.empty()) {
            items.emplace_back(item);
        }
        if (end == std::string_view::npos) {
            break;
        }
        value.remove_prefix(end + 1);
    }
    return items;
}

//! Calls `entry(section, key, value)` for every key of a key file (desktop
//! entries, mimeapps.list, mimeinfo.cache); an unreadable file has none.
template <class F>
void read_key_file(const fs::path& path, F&& entry) {
    std::ifstream in(path);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        if (text.front() == '[' && text.back() == ']') {
            section = std::string(text.substr(1, text.size() - 2));
            continue;
        }
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            entry(std::string_view(section), trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)));
        }
    }
}

std::vector<fs::path> split_paths(const std::optional<std::string>& value, std::vector<fs::path> fallback) {
    if (!value || value->empty()) {
        return fallback;
    }
    std::vector<fs::path> paths;
    std::string_view rest(*value);
    while (!rest.empty()) {
        const auto end = rest.find(':');
        if (const std::string_view part = rest.substr(0, end); !part.empty()) {
            paths.emplace_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return paths.empty() ? fallback : paths;
}

//! The desktop entries of the applications folders by desktop id ("a/b.desktop"
//! is "a-b.desktop"); an id's first folder, the user's before the system's, wins.
std::map<std::string, fs::path> desktop_entries(const std::vector<fs::path>& folders) {
    std::map<std::string, fs::path> entries;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error) || it->path().extension() != ".desktop") {
                continue;
            }
            std::string id = it->path().lexically_relative(folder).generic_string();
            for (char& c : id) {
                if (c == '/') c = '-';
            }
            entries.emplace(std::move(id), it->path());
        }
    }
    return entries;
}

}  // namespace

XdgDirectories xdg_directories(const std::function<std::optional<std::string>(const std::string&)>& environment) {
    const auto get = [&environment](const char* name) {
        return environment ? environment(name) : std::optional<std::string>();
    };
    const fs::path home(get("HOME").value_or(std::string()));
    XdgDirectories directories;
    const auto data_home = get("XDG_DATA_HOME");
    directories.data_home = data_home && !data_home->empty() ? fs::path(*data_home) : home / ".local" / "share";
    directories.data_dirs = split_paths(get("XDG_DATA_DIRS"), {"/usr/local/share", "/usr/share"});
    const auto config_home = get("XDG_CONFIG_HOME");
    directories.config_home = config_home && !config_home->empty() ? fs::path(*config_home) : home / ".config";
    directories.config_dirs = split_paths(get("XDG_CONFIG_DIRS"), {"/etc/xdg"});
    return directories;
}

XdgDirectories xdg_directories() {
    return xdg_directories([](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
}

bool desktop_application_opens(std::string_view mime_type, const XdgDirectories& directories) {
    std::vector<fs::path> applications{directories.data_home / "applications"};
    for (const fs::path& folder : directories.data_dirs) {
        applications.push_back(folder / "applications");
    }
    // The ids that the association files name for the type.
    std::set<std::string, std::less<>> associated;
    const auto collect = [&](const fs::path& file, std::initializer_list<std::string_view> sections) {
        read_key_file(file, [&](std::string_view section, std::string_view key, std::string_view value) {
            if (key != mime_type) {
                return;
            }
            for (std::string_view wanted : sections) {
                if (section == wanted) {
                    for (std::string& id : list_items(value)) associated.insert(std::move(id));
                }
            }
        });
    };
    std::vector<fs::path> association_folders{directories.config_home};
    association_folders.insert(association_folders.end(), directories.config_dirs.begin(),
                               directories.config_dirs.end());
    association_folders.insert(association_folders.end(), applications.begin(), applications.end());
    for (const fs::path& folder : association_folders) {
        collect(folder / "mimeapps.list", {"Default Applications", "Added Associations"});
    }
    for (const fs::path& folder : applications) {
        collect(folder / "mimeinfo.cache", {"MIME Cache"});
    }
    for (const auto& [id, path] : desktop_entries(applications)) {
        bool declared = associated.contains(id);
        bool hidden = false;
        read_key_file(path, [&](std::string_view section, std::string_view key, std::string_view value) {
            if (section != "Desktop Entry") {
                return;
            }
            if (key == "Hidden") {
                hidden = value == "true";
            } else if (key == "MimeType") {
                for (const std::string& type : list_items(value)) declared = declared || type == mime_type;
            }
        });
        if (declared && !hidden) {
            return true;
        }
    }
    return false;
}

}  // namespace tav::app
