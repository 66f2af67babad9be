// setup/ui/SymbolBrowserPreferences.hpp
//
// The favourite symbols of the symbol step, kept across runs in Qt settings
// (organisation "Orvanta Simulator", application "ReplaySetupSymbolBrowser",
// key "favorites") as a sorted list of "<market>::<symbol>" keys. Every call
// reads the store afresh and every toggle writes and syncs it at once, so two
// wizards never overwrite each other's choices with a stale copy.
#pragma once

#include <QString>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class QSettings;

namespace tav::setup_ui {

class SymbolBrowserPreferences {
public:
    static constexpr const char* ORGANIZATION = "Orvanta Simulator";
    static constexpr const char* APPLICATION = "ReplaySetupSymbolBrowser";
    static constexpr const char* FAVORITES_KEY = "favorites";

    //! The platform's native store; with a file name, an INI file instead (tests).
    explicit SymbolBrowserPreferences(QString settings_file = {});

    [[nodiscard]] std::set<std::string> favorite_keys() const;
    [[nodiscard]] bool is_favorite(std::string_view market, std::string_view symbol) const;
    //! Returns true when the symbol is now a favourite.
    bool toggle_favorite(std::string_view market, std::string_view symbol);

private:
    [[nodiscard]] std::unique_ptr<QSettings> open() const;

    QString settings_file_;
};

}  // namespace tav::setup_ui
