// tests/drawing/DrawingUiTestSupport.hpp
//
// What the drawing widget tests share: a check that the binary's
// QApplication exists and a chart widget to host floating editors.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"

namespace tav::drawing::test {

//! The binary's QApplication comes from QtTestApplication.cpp; it is made
//! before the first test and destroyed after the last.
inline void ensure_qt_application() { ASSERT_NE(QApplication::instance(), nullptr); }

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
