// ovt_engine/appearance/AppearanceSettingsStore.hpp
//
// The port through which the appearance manager reaches persistent settings.
// The application plugs in a Qt settings store; tests use an in-memory one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tav::ovt_engine {

class AppearanceSettingsStore {
public:
    virtual ~AppearanceSettingsStore() = default;

    //! The text under `key`, or nullopt when the key holds no value.
    [[nodiscard]] virtual std::optional<std::string> read_text(std::string_view key) = 0;
    //! Puts `text` under `key`; it may stay in memory until `sync`.
    virtual void write_text(std::string_view key, const std::string& text) = 0;
    //! Flushes pending writes. Gives an empty string on success, otherwise why
    //! the value did not reach the storage (read-only file, bad format, ...).
    [[nodiscard]] virtual std::string sync() = 0;
};

}  // namespace tav::ovt_engine
