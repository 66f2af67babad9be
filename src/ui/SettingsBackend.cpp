// ui/SettingsBackend.cpp
#include "ui/SettingsBackend.hpp"

namespace tav::ui {

QSettingsBackend::QSettingsBackend(const QString& organization, const QString& application)
    : owned_(std::make_unique<QSettings>(organization, application)), settings_(owned_.get()) {}

}  // namespace tav::ui
