// setup/ui/SymbolBrowserPreferences.cpp
#include "setup/ui/SymbolBrowserPreferences.hpp"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "setup/SymbolBrowserRecord.hpp"

namespace tav::setup_ui {

SymbolBrowserPreferences::SymbolBrowserPreferences(QString settings_file) : settings_file_(std::move(settings_file)) {}

std::unique_ptr<QSettings> SymbolBrowserPreferences::open() const {
    if (settings_file_.isEmpty()) {
        return std::make_unique<QSettings>(QString::fromLatin1(ORGANIZATION), QString::fromLatin1(APPLICATION));
    }
    return std::make_unique<QSettings>(settings_file_, QSettings::IniFormat);
}

std::set<std::string> SymbolBrowserPreferences::favorite_keys() const {
    const QVariant value = open()->value(QString::fromLatin1(FAVORITES_KEY));
    std::set<std::string> keys;
    if (!value.isValid() || value.isNull()) {
        return keys;
    }
    // An INI store gives a single text back for a one-entry list, and other
    // writers may have stored one text: both read as keys.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList()) {
            const QString text = item.toString();
            if (!text.isEmpty()) {
                keys.insert(text.toStdString());
            }
        }
        return keys;
    }
    const QString text = value.toString();
    if (!text.isEmpty()) {
        keys.insert(text.toStdString());
    }
    return keys;
}

bool SymbolBrowserPreferences::is_favorite(std::string_view market, std::string_view symbol) const {
    return favorite_keys().contains(setup::symbol_favorite_key(market, symbol));
}

bool SymbolBrowserPreferences::toggle_favorite(std::string_view market, std::string_view symbol) {
    const std::string key = setup::symbol_favorite_key(market, symbol);
    std::set<std::string> keys = favorite_keys();
    const bool now_favorite = !keys.contains(key);
    if (now_favorite) {
        keys.insert(key);
    } else {
        keys.erase(key);
    }
    QStringList sorted;
    for (const std::string& each : keys) {
        sorted << QString::fromStdString(each);
    }
    const std::unique_ptr<QSettings> settings = open();
    settings->setValue(QString::fromLatin1(FAVORITES_KEY), sorted);
    settings->sync();
    return now_favorite;
}

}  // namespace tav::setup_ui
