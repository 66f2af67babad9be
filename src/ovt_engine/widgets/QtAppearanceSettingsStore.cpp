// ovt_engine/widgets/QtAppearanceSettingsStore.cpp
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"

#include "ovt_engine/appearance/ChartAppearanceManager.hpp"

namespace tav::ovt_engine {
namespace {

QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QtAppearanceSettingsStore::QtAppearanceSettingsStore()
    : settings_(std::make_unique<QSettings>(qt_text(ChartAppearanceManager::SETTINGS_ORGANIZATION),
                                            qt_text(ChartAppearanceManager::SETTINGS_APPLICATION))) {}

QtAppearanceSettingsStore::QtAppearanceSettingsStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

std::optional<std::string> QtAppearanceSettingsStore::read_text(std::string_view key) {
    const QVariant value = settings_->value(qt_text(key));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QtAppearanceSettingsStore::write_text(std::string_view key, const std::string& text) {
    settings_->setValue(qt_text(key), QString::fromStdString(text));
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
