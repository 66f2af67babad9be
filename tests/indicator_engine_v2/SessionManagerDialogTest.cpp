// The session manager dialog and the session menu over real session presets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimeEdit>

#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "indicator_engine_v2/ui/ManageSessionsDialog.hpp"
#include "indicator_engine_v2/ui/SessionMenuController.hpp"
#include "indicators/setting_values.hpp"
#include "support/TypedDates.hpp"

namespace tav::indicator_engine_v2 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

IndicatorRegistry session_registry() {
    IndicatorRegistry registry;
    register_session_v2(registry);
    return registry;
}

core::UtcTime instant(year_month_day day, int hour, int minute) {
    return sys_days{day} + hours(hour) + minutes(minute);
}

class SessionManagerDialogTest : public ::testing::Test {
protected:
    SessionManagerDialogTest()
        : folder_(fs::temp_directory_path() / ("tav_session_dialog_" + new_indicator_id())),
          manager_(session_registry(), IndicatorV2Persistence(folder_ / IndicatorV2Persistence::FILE_NAME)),
          presets_(manager_) {}
    ~SessionManagerDialogTest() override { fs::remove_all(folder_); }

    std::unique_ptr<ManageSessionsDialog> dialog() {
        return std::make_unique<ManageSessionsDialog>(
            presets_, [this] { ++changes_; }, [this] { return zone_; }, [this] { return reference_; });
    }
    static void select(ManageSessionsDialog& dialog, const char* id) {
        dialog.session_combo()->setCurrentIndex(dialog.session_combo()->findData(QString(id)));
    }
    std::string stored(const char* id, const char* key) {
        const auto config = presets_.config_for(id);
        if (!config) return "unconfigured";
        const core::Json* value = indicators::find_setting(config->settings, key);
        return value == nullptr ? "" : value->dump();
    }
    bool enabled(const char* id) {
        const auto config = presets_.config_for(id);
        return config && config->enabled;
    }

    fs::path folder_;
    IndicatorEngineV2Manager manager_;
    SessionPresetManager presets_;
    std::string zone_ = "America/New_York";
    core::UtcTime reference_ = instant(2024y / July / 10, 14, 0);
    int changes_ = 0;
};

TEST_F(SessionManagerDialogTest, TimesAreShownAndStoredInTheReplayZoneOfTheReferenceDate) {
    auto shown = dialog();
    EXPECT_EQ(shown->windowTitle(), "Manage Sessions");
    EXPECT_EQ(shown->selected_session_id(), "london");
    EXPECT_EQ(shown->open_time_edit()->time().toString("HH:mm"), "03:00");
    EXPECT_EQ(shown->close_time_edit()->time().toString("HH:mm"), "12:00");
    EXPECT_EQ(shown->timezone_label()->text(), "America/New_York");
    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(stored("london", "start_time"), "unconfigured");  // loading writes nothing

    shown->open_time_edit()->setTime(QTime(4, 0));
    EXPECT_EQ(stored("london", "start_time"), "\"08:00\"");
    EXPECT_EQ(stored("london", "end_time"), "\"16:00\"");
    EXPECT_FALSE(enabled("london"));  // an edit with Enabled unticked keeps the session off
    EXPECT_EQ(changes_, 1);

    reference_ = instant(2024y / January / 10, 14, 0);
    shown->refresh_replay_timezone();
    EXPECT_EQ(shown->open_time_edit()->time().toString("HH:mm"), "03:00");  // 08:00 UTC in winter
    shown->open_time_edit()->setTime(QTime(2, 0));
    EXPECT_EQ(stored("london", "start_time"), "\"07:00\"");

    zone_ = "Asia/Tokyo";
    select(*shown, "tokyo");
    EXPECT_EQ(shown->open_time_edit()->time().toString("HH:mm"), "09:00");
    EXPECT_EQ(shown->close_time_edit()->time().toString("HH:mm"), "18:00");
    EXPECT_EQ(stored("tokyo", "start_time"), "unconfigured");  // selecting changes nothing
}

// Times typed over the whole of either field (after Ctrl+A) are stored.
TEST_F(SessionManagerDialogTest, TimesTypedOverTheFieldsAreStored) {
    auto shown = dialog();
    shown->show();
    shown->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown.get()));
    ASSERT_TRUE(test_support::type_over_field(*shown->open_time_edit(), QStringLiteral("04:00")));
    ASSERT_TRUE(test_support::type_over_field(*shown->close_time_edit(), QStringLiteral("13:30")));
    // New York summer time is UTC-4.
    EXPECT_EQ(stored("london", "start_time"), "\"08:00\"");
    EXPECT_EQ(stored("london", "end_time"), "\"17:30\"");
}

TEST_F(SessionManagerDialogTest, AnOpacityEditAcrossADaylightSavingChangeKeepsTheStoredTimes) {
    // The reference falls on the night of the spring change in New York.
    reference_ = instant(2024y / March / 10, 3, 30);
    auto shown = dialog();
    EXPECT_EQ(shown->open_time_edit()->time().toString("HH:mm"), "03:00");
    shown->opacity_slider()->setValue(120);
    EXPECT_EQ(shown->opacity_value_label()->text(), "120");
    EXPECT_EQ(stored("london", "start_time"), "\"07:00\"");
    EXPECT_EQ(stored("london", "end_time"), "\"16:00\"");
    EXPECT_EQ(stored("london", "alpha"), "120");

    shown->enabled_check()->setChecked(true);
    EXPECT_TRUE(enabled("london"));
    EXPECT_EQ(stored("london", "alpha"), "120");  // the edited alpha survives enabling
}

TEST_F(SessionManagerDialogTest, CancelUndoesEveryEditSinceTheLastApply) {
    auto shown = dialog();
    shown->enabled_check()->setChecked(true);
    select(*shown, "tokyo");
    shown->label_check()->setChecked(false);
    ASSERT_TRUE(enabled("london"));
    ASSERT_EQ(stored("tokyo", "label_visible"), "false");
    shown->reject();
    EXPECT_EQ(stored("london", "start_time"), "unconfigured");
    EXPECT_EQ(stored("tokyo", "start_time"), "unconfigured");
    EXPECT_EQ(shown->result(), QDialog::Rejected);

    auto second = dialog();
    second->set_color_chooser([](QWidget*) { return std::string("#ABCDEF"); });
    second->choose_color();
    EXPECT_EQ(stored("london", "color"), "\"#abcdef\"");
    EXPECT_EQ(second->color_button()->text(), "#ABCDEF");
    second->button_box()->button(QDialogButtonBox::Apply)->click();
    second->opacity_slider()->setValue(7);
    second->reject();
    EXPECT_EQ(stored("london", "color"), "\"#abcdef\"");  // back to the applied state
    EXPECT_EQ(stored("london", "alpha"), "42");

    auto third = dialog();
    third->set_color_chooser([](QWidget*) { return std::string(); });
    const int before = changes_;
    third->choose_color();
    EXPECT_EQ(changes_, before);  // a cancelled colour choice changes nothing
}

TEST_F(SessionManagerDialogTest, MenuTogglesFollowThePresetsAndTheDialog) {
    QMenu menu;
    SessionMenuController controller(&menu, presets_, [this] { ++changes_; }, [this] { return zone_; },
                                     [this] { return reference_; });
    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_EQ(menu.actions()[2]->text(), "Tokyo Session");
    EXPECT_EQ(menu.actions()[4]->text(), "Manage Sessions...");

    controller.toggle("london", true);
    controller.toggle("new_york", true);
    EXPECT_TRUE(controller.action("london")->isChecked());
    presets_.configure("london", core::Json{{"start_time", "06:00"}});
    controller.remove_all_overlays();
    EXPECT_FALSE(enabled("london"));
    EXPECT_FALSE(enabled("new_york"));
    EXPECT_FALSE(controller.action("new_york")->isChecked());
    controller.action("london")->trigger();  // the user ticks it again
    EXPECT_TRUE(enabled("london"));
    EXPECT_EQ(stored("london", "start_time"), "\"06:00\"");

    // A restore outside the menu: sync shows it without toggling anything back.
    presets_.restore_state(nullptr);
    const int before = changes_;
    controller.sync_actions();
    EXPECT_FALSE(controller.action("london")->isChecked());
    EXPECT_EQ(changes_, before);

    controller.set_dialog_runner([&](ManageSessionsDialog& running) {
        EXPECT_EQ(controller.active_dialog(), &running);
        running.enabled_check()->setChecked(true);
        EXPECT_TRUE(controller.action("london")->isChecked());  // the menu follows live edits
        zone_ = "UTC";
        controller.refresh_replay_timezone();
        EXPECT_EQ(running.open_time_edit()->time().toString("HH:mm"), "07:00");
        running.accept();
    });
    auto closed = controller.open_dialog();
    EXPECT_EQ(controller.active_dialog(), nullptr);
    EXPECT_EQ(closed->result(), QDialog::Accepted);
    EXPECT_TRUE(enabled("london"));
}

}  // namespace
}  // namespace tav::indicator_engine_v2
