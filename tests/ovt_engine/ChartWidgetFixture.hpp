// tests/ovt_engine/ChartWidgetFixture.hpp
//
// A shown chart widget on the offscreen platform with its appearance kept in
// a temporary settings file, and a recorder of every workspace callback.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"
#include "support/WidgetEvents.hpp"

namespace tav::ovt_engine::test {

//! Every callback in arrival order as "name" or "name:button"; the answers are settable.
struct CallbackRecorder {
    std::vector<std::string> calls;
    std::vector<std::pair<double, double>> positions;  //!< chart positions, in call order
    std::vector<bool> follow_states;
    bool consume_press = false;
    bool consume_right_click = false;
    bool consume_double_click = false;
    bool consume_key = false;

    ChartCallbacks callbacks() {
        ChartCallbacks c;
        c.press_callback = [this](double x, double price, std::string_view button) {
            record("press:" + std::string(button), x, price);
            return consume_press;
        };
        c.click_callback = [this](double x, double price) {
            record("click", x, price);
            return false;
        };
        c.move_callback = [this](double x, double price) {
            record("move", x, price);
            return false;
        };
        c.release_callback = [this] {
            calls.emplace_back("release");
            return false;
        };
        c.right_click_callback = [this](double x, double price) {
            record("right_click", x, price);
            return consume_right_click;
        };
        c.double_click_callback = [this](double x, double price, std::string_view button) {
            record("double_click:" + std::string(button), x, price);
            return consume_double_click;
        };
        c.key_callback = [this](int /*key*/) {
            calls.emplace_back("key");
            return consume_key;
        };
        c.price_scale_drag_callback = [this] { calls.emplace_back("price_scale_drag"); };
        c.follow_state_callback = [this](bool following) { follow_states.push_back(following); };
        return c;
    }
    void record(std::string name, double x, double price) {
        calls.push_back(std::move(name));
        positions.emplace_back(x, price);
    }
    [[nodiscard]] std::vector<std::string> without_moves() const {
        std::vector<std::string> kept;
        for (const auto& call : calls) {
            if (call != "move") {
                kept.push_back(call);
            }
        }
        return kept;
    }
};

class ChartWidgetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<QtAppearanceSettingsStore>(
            std::make_unique<QSettings>(directory.filePath("appearance.ini"), QSettings::IniFormat));
        manager = std::make_unique<ChartAppearanceManager>(store.get());
        widget = std::make_unique<OVTChartWidget>(nullptr, false, recorder.callbacks(), manager.get(),
                                                  PipelineOptions{false, false});
        widget->setMinimumSize(1, 1);
        widget->resize(1000, 600);
        widget->show();
        QApplication::processEvents();
    }

    //! A move event with the buttons held, as the platform sends it while dragging.
    void move_to(QPointF position, Qt::MouseButtons buttons = Qt::NoButton) {
        tav::test_support::send_mouse_move(*widget, position, buttons);
    }
    void wheel(QPointF position, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        tav::test_support::send_wheel(*widget, position, delta, modifiers);
    }
    void double_click(QPointF position, Qt::MouseButton button = Qt::LeftButton) {
        tav::test_support::send_double_click(*widget, position, button);
    }

    QTemporaryDir directory;
    std::unique_ptr<QtAppearanceSettingsStore> store;
    std::unique_ptr<ChartAppearanceManager> manager;
    CallbackRecorder recorder;
    std::unique_ptr<OVTChartWidget> widget;
};

}  // namespace tav::ovt_engine::test
