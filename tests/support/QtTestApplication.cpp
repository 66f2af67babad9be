// One QApplication for the whole test binary, with settings redirected to a
// temporary folder so no test can touch the user's own configuration. Test
// areas ask for it with tav_add_test_area(<area> QT_APPLICATION).
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        settings_dir_ = std::make_unique<QTemporaryDir>();
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, settings_dir_->path());
            QSettings::setPath(format, QSettings::SystemScope, settings_dir_->path());
        }
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        application_.reset();
        settings_dir_.reset();
    }

private:
    int argc_ = 1;
    char name_[sizeof(TAV_TEST_BINARY)] = TAV_TEST_BINARY;
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QTemporaryDir> settings_dir_;
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
