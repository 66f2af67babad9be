// ui/SettingsBackend.hpp
//
// The few settings operations the interface stores need, behind a port so a
// test or a benchmark can count writes or fail them. `QSettingsBackend` is the
// real one, over a QSettings the caller owns or the backend opens itself.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

namespace tav::ui {

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;
    [[nodiscard]] virtual QVariant value(const QString& key) const = 0;
    virtual void set_value(const QString& key, const QVariant& value) = 0;
    //! Removes every key of the application scope.
    virtual void clear() = 0;
    virtual void sync() = 0;
};

class QSettingsBackend final : public SettingsBackend {
public:
    //! Opens Qt's default per-user store of `organization` / `application`.
    QSettingsBackend(const QString& organization, const QString& application);
    //! Uses `settings`, which must outlive the backend.
    explicit QSettingsBackend(QSettings& settings) : settings_(&settings) {}

    [[nodiscard]] QVariant value(const QString& key) const override { return settings_->value(key); }
    void set_value(const QString& key, const QVariant& value) override { settings_->setValue(key, value); }
    void clear() override { settings_->clear(); }
    void sync() override { settings_->sync(); }
    [[nodiscard]] QSettings& settings() { return *settings_; }

private:
    std::unique_ptr<QSettings> owned_;
    QSettings* settings_ = nullptr;
};

}  // namespace tav::ui
