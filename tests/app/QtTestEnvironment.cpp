// One application (the guarded one the program uses) for the whole test binary, with every Qt settings store
// redirected into a temporary folder so no user preferences are touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "app/GuardedApplication.hpp"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "tav_app_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<tav::app::GuardedApplication>(argc, argv);
        settings_dir_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir_->path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_->path());
    }
    void TearDown() override {
        settings_dir_.reset();
        app_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTemporaryDir> settings_dir_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
