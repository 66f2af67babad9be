// tests/drawing/DrawingUiTestSupport.hpp
//
// What the drawing widget tests share: one QApplication for the binary
// (made on first use unless another part of the binary already made one),
// settings kept in a temporary folder, and a shown chart widget to host
// floating editors.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"

namespace tav::drawing::test {

inline void ensure_qt_application() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir settings_dir;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, settings_dir.path());
        QSettings::setPath(format, QSettings::SystemScope, settings_dir.path());
    }
    static int argc = 1;
    static char name[] = "tav_drawing_tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

//! A widget test: the application exists before the test body runs.
class QtWidgetTest : public ::testing::Test {
protected:
    QtWidgetTest() { ensure_qt_application(); }
};

//! A shown 1000 x 600 chart with synthetic candles, its appearance in a temporary file.
class ChartHostTest : public QtWidgetTest {
protected:
    void SetUp() override {
        store = std::make_unique<ovt_engine::QtAppearanceSettingsStore>(
            std::make_unique<QSettings>(directory.filePath("appearance.ini"), QSettings::IniFormat));
        manager = std::make_unique<ovt_engine::ChartAppearanceManager>(store.get());
        chart = std::make_unique<ovt_engine::OVTChartWidget>(nullptr, false, ovt_engine::ChartCallbacks{},
                                                             manager.get(), ovt_engine::PipelineOptions{false, false});
        chart->load_synthetic_candles(200);
        chart->setMinimumSize(1, 1);
        chart->resize(1000, 600);
    }
    void show_chart() {
        chart->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        chart.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir directory;
    std::unique_ptr<ovt_engine::QtAppearanceSettingsStore> store;
    std::unique_ptr<ovt_engine::ChartAppearanceManager> manager;
    std::unique_ptr<ovt_engine::OVTChartWidget> chart;
};

}  // namespace tav::drawing::test
