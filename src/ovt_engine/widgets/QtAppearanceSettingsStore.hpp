// ovt_engine/widgets/QtAppearanceSettingsStore.hpp
//
// The appearance manager's settings port on QSettings. The application uses
// the native store of organisation "Orvanta Simulator", application
// "ChartAppearance"; tests hand in a QSettings on a file of their own.
#pragma once

#include <memory>

#include <QSettings>

#include "ovt_engine/appearance/AppearanceSettingsStore.hpp"

namespace tav::ovt_engine {

class QtAppearanceSettingsStore final : public AppearanceSettingsStore {
public:
    //! The user's chart appearance settings.
    QtAppearanceSettingsStore();
    explicit QtAppearanceSettingsStore(std::unique_ptr<QSettings> settings);

    [[nodiscard]] std::optional<std::string> read_text(std::string_view key) override;
    void write_text(std::string_view key, const std::string& text) override;
    //! Syncs and turns QSettings' status into a reason ("" when stored).
    [[nodiscard]] std::string sync() override;

    [[nodiscard]] QSettings& settings() noexcept { return *settings_; }

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tav::ovt_engine
