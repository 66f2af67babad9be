// ovt_engine/widgets/QtAppearanceSettingsStore.cpp
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"

#include "ovt_engine/appearance/ChartAppearanceManager.hpp"
#include "ui/qt_text.hpp"

namespace tav::ovt_engine {
namespace {

using tav::ui::qs;

}  // namespace

QtAppearanceSettingsStore::QtAppearanceSettingsStore()
    : settings_(std::make_unique<QSettings>(qs(ChartAppearanceManager::SETTINGS_ORGANIZATION),
                                            qs(ChartAppearanceManager::SETTINGS_APPLICATION))) {}

QtAppearanceSettingsStore::QtAppearanceSettingsStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

std::optional<std::string> QtAppearanceSettingsStore::read_text(std::string_view key) {
    const QVariant value = settings_->value(qs(key));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QtAppearanceSettingsStore::write_text(std::string_view key, const std::string& text) {
    settings_->setValue(qs(key), QString::fromStdString(text));
}

std::string QtAppearanceSettingsStore::sync() {
    settings_->sync();
    switch (settings_->status()) {
        case QSettings::NoError: return {};
        case QSettings::AccessError:
            return "the settings file " + settings_->fileName().toStdString() + " cannot be written";
        case QSettings::FormatError:
            return "the settings file " + settings_->fileName().toStdString() + " is malformed";
    }
    return "unknown settings error";
}

}  // namespace tav::ovt_engine
