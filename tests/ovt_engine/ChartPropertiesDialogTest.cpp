// The properties dialog as a user drives it, on a manager whose settings live
// in a file of the test's own temporary folder.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/Json.hpp"
#include "core/Log.hpp"
#include "ovt_engine/appearance/ChartAppearanceManager.hpp"
#include "ovt_engine/widgets/ChartPropertiesDialog.hpp"
#include "ovt_engine/widgets/ColorSwatchButton.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"

namespace tav::ovt_engine {
namespace {

const QString PROPERTIES_KEY = QString::fromLatin1(ChartAppearanceManager::SETTINGS_KEY.data());

template <class W>
W* find_named(QWidget& root, const QString& accessible_name) {
    for (W* widget : root.findChildren<W*>()) {
        if (widget->accessibleName() == accessible_name) {
            return widget;
        }
    }
    return nullptr;
}

// The control a form row's label stands for, as a screen reader finds it.
template <class W>
W* control_for(QWidget& root, const QString& label_text) {
    for (auto* label : root.findChildren<QLabel*>()) {
        if (label->text() == label_text) {
            if (auto* control = qobject_cast<W*>(label->buddy())) {
                return control;
            }
        }
    }
    ADD_FAILURE() << "no control labelled " << label_text.toStdString();
    return nullptr;
}

class ChartPropertiesDialogTest : public ::testing::Test {
protected:
    ChartPropertiesDialogTest() { reopen_store(); }

    void reopen_store() {
        manager.reset();
        store = std::make_unique<QtAppearanceSettingsStore>(
            std::make_unique<QSettings>(directory.filePath("appearance.ini"), QSettings::IniFormat));
        manager = std::make_unique<ChartAppearanceManager>(store.get());
        unsubscribe = manager->subscribe([this](const AppearancePtr& a) { seen.push_back(*a); });
    }

    std::optional<ChartAppearance> stored() {
        QSettings settings(directory.filePath("appearance.ini"), QSettings::IniFormat);
        if (!settings.contains(PROPERTIES_KEY)) {
            return std::nullopt;
        }
        return ChartAppearance::from_dict(core::parse_json(settings.value(PROPERTIES_KEY).toString().toStdString()));
    }

    QAbstractButton* button(QWidget& dialog, const QString& accessible_name) {
        auto* found = find_named<QAbstractButton>(dialog, accessible_name);
        EXPECT_NE(found, nullptr) << accessible_name.toStdString();
        return found;
    }

    QTemporaryDir directory;
    std::unique_ptr<QtAppearanceSettingsStore> store;
    std::unique_ptr<ChartAppearanceManager> manager;
    std::vector<ChartAppearance> seen;
    AppearanceUnsubscribe unsubscribe;
};

TEST_F(ChartPropertiesDialogTest, QtStoreGivesDefaultsRepairsPartialObjectsAndWritesAllKeys) {
    EXPECT_EQ(*manager->appearance(), ChartAppearance{});
    EXPECT_FALSE(stored());

    store->settings().setValue(PROPERTIES_KEY, R"({"schema_version": 2, "background_color": "#ffffff", "dock": "left"})");
    store->settings().sync();
    reopen_store();
    ChartAppearance expected;
    expected.background_color = "#FFFFFF";
    EXPECT_EQ(*manager->appearance(), expected);
    ASSERT_TRUE(manager->save());
    const core::Json written = core::parse_json(store->settings().value(PROPERTIES_KEY).toString().toStdString());
    EXPECT_EQ(written.size(), 62U);
    EXPECT_EQ(written.at("schema_version"), 4);
    EXPECT_FALSE(written.contains("dock"));
}

TEST_F(ChartPropertiesDialogTest, PagesFollowTheMetadataTable) {
    std::size_t rows = 0;
    for (const auto& page : PAGE_DEFINITIONS) {
        rows += properties_for_page(page.id).size();
    }
    EXPECT_EQ(rows, 60U);
    EXPECT_EQ(properties_for_page("indicators").size(), 17U);
    EXPECT_EQ(properties_for_page("canvas").front().key, "background_color");
    EXPECT_TRUE(properties_for_page("templates").empty());

    ChartPropertiesDialog dialog(*manager);
    auto* navigation = dialog.findChild<QListWidget*>("propertiesNavigation");
    ASSERT_NE(navigation, nullptr);
    ASSERT_EQ(navigation->count(), 7);
    EXPECT_EQ(navigation->currentRow(), 0);
    EXPECT_EQ(navigation->item(1)->text(), "Scales & Lines");
    auto* scales = dialog.findChild<QWidget*>("page_scales");
    ASSERT_NE(scales, nullptr);
    int replay_rows = 0;
    for (auto* label : scales->findChildren<QLabel*>()) {
        replay_rows += label->text() == "Replay price line" ? 1 : 0;
    }
    EXPECT_EQ(replay_rows, 2);
    EXPECT_EQ(dialog.findChildren<ColorSwatchButton*>().size(), 41);
    auto* style = control_for<QComboBox>(dialog, "Crosshair style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->currentText(), "Dashed");
    EXPECT_EQ(find_named<ColorSwatchButton>(dialog, "Bull body color")->color(), "#26A69A");
}

TEST_F(ChartPropertiesDialogTest, UncheckingShowGridPreviewsAtOnceWithoutStoring) {
    ChartPropertiesDialog dialog(*manager);
    auto* grid = find_named<QCheckBox>(dialog, "Show grid");
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isChecked());
    grid->click();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_FALSE(seen.back().grid_visible);
    EXPECT_EQ(seen.back().preset_id, "custom");
    EXPECT_FALSE(manager->appearance()->grid_visible);
    EXPECT_FALSE(stored());

    // Edits through spin boxes and the colour chooser preview the validated value too.
    control_for<QSpinBox>(dialog, "Line thickness")->setValue(4);
    EXPECT_EQ(manager->appearance()->overlay_line_width, 4);
    dialog.set_color_chooser([](const QString&, QWidget*) { return std::optional<QString>("#abcdef"); });
    auto* swatch = find_named<ColorSwatchButton>(dialog, "Grid color color");
    swatch->click();
    EXPECT_EQ(manager->appearance()->grid_color, "#ABCDEF");
    EXPECT_EQ(swatch->color(), "#ABCDEF");
    const auto before = seen.size();
    dialog.set_color_chooser([](const QString&, QWidget*) { return std::nullopt; });
    swatch->click();
    EXPECT_EQ(seen.size(), before);
    EXPECT_FALSE(stored());
}

TEST_F(ChartPropertiesDialogTest, ApplyThenCancelRestoresAndStoresTheOpeningLook) {
    manager->apply_preset("light_professional");
    const ChartAppearance opening = *manager->appearance();
    seen.clear();
    ChartPropertiesDialog dialog(*manager);
    find_named<QCheckBox>(dialog, "Show grid")->click();
    button(dialog, "Apply chart appearance changes")->click();
    ASSERT_TRUE(stored());
    EXPECT_FALSE(stored()->grid_visible);

    // A template previews the preset under its own id; a following edit keeps its values as custom.
    auto* menu = dialog.findChild<QToolButton*>("templateButton")->menu();
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[1]->text(), "Slate Dark");
    menu->actions()[1]->trigger();
    EXPECT_EQ(dialog.working_appearance(), *find_theme_preset("slate_dark"));
    control_for<QComboBox>(dialog, "Draft line style")->setCurrentIndex(2);
    EXPECT_EQ(dialog.working_appearance().preset_id, "custom");
    EXPECT_EQ(dialog.working_appearance().draft_line_style, "dotted");
    EXPECT_EQ(dialog.working_appearance().background_color, "#131722");
    EXPECT_FALSE(stored()->grid_visible);  // previews never store

    button(dialog, "Discard chart appearance changes")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(*manager->appearance(), opening);
    EXPECT_EQ(seen.back(), opening);
    EXPECT_EQ(stored(), opening);
}

TEST_F(ChartPropertiesDialogTest, OkStoresTheWorkingLookAndUneditedClosesOnlyResave) {
    {
        ChartPropertiesDialog dialog(*manager);
        button(dialog, "Preview High Contrast chart template")->click();
        EXPECT_FALSE(stored());
        button(dialog, "Save chart appearance and close")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(stored(), *find_theme_preset("high_contrast"));
        EXPECT_EQ(*manager->appearance(), *find_theme_preset("high_contrast"));
    }
    seen.clear();
    store->settings().remove(PROPERTIES_KEY);
    {
        ChartPropertiesDialog dialog(*manager);
        button(dialog, "Save chart appearance and close")->click();
        EXPECT_EQ(stored(), *find_theme_preset("high_contrast"));
    }
    store->settings().remove(PROPERTIES_KEY);
    for (const bool by_escape : {false, true}) {
        ChartPropertiesDialog dialog(*manager);
        dialog.show();
        if (by_escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.close();
        }
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(stored(), *find_theme_preset("high_contrast"));
        store->settings().remove(PROPERTIES_KEY);
    }
    EXPECT_TRUE(seen.empty());  // nothing changed, so the chart never repainted

    ChartPropertiesDialog dialog(*manager);
    button(dialog, "Restore default chart appearance")->click();
    EXPECT_EQ(*manager->appearance(), ChartAppearance{});
    EXPECT_FALSE(stored());
    dialog.show();
    dialog.close();  // the window's close button behaves as Cancel
    EXPECT_EQ(*manager->appearance(), *find_theme_preset("high_contrast"));
}

TEST_F(ChartPropertiesDialogTest, RefusedSettingsWriteIsLoggedAsAWarning) {
    // A settings "file" that is a folder cannot be written, even by root.
    ASSERT_TRUE(QDir(directory.path()).mkdir("locked.ini"));
    QtAppearanceSettingsStore locked(
        std::make_unique<QSettings>(directory.filePath("locked.ini"), QSettings::IniFormat));
    ChartAppearanceManager refused(&locked);
    core::LogCapture capture;
    ChartPropertiesDialog dialog(refused);
    find_named<QCheckBox>(dialog, "Show grid")->click();
    button(dialog, "Apply chart appearance changes")->click();
    EXPECT_EQ(capture.count_containing("WARNING:ovt.chart_appearance:Chart appearance could not be saved: "
                                       "the settings file"),
              1U);
    EXPECT_FALSE(refused.appearance()->grid_visible);  // the look stays for this session
}

TEST_F(ChartPropertiesDialogTest, FailingListenerIsContainedByTheSlot) {
    auto failing = manager->subscribe([](const AppearancePtr&) { throw std::runtime_error("chart is gone"); });
    ChartPropertiesDialog dialog(*manager);
    core::LogCapture capture;
    auto* grid = find_named<QCheckBox>(dialog, "Show grid");
    grid->click();
    EXPECT_EQ(capture.count_containing("ERROR:ovt.chart_properties_dialog:Chart properties edit failed: chart is gone"),
              1U);
    // The controls show the working look, which the manager also holds.
    EXPECT_FALSE(grid->isChecked());
    EXPECT_EQ(dialog.working_appearance(), *manager->appearance());
    failing();
    button(dialog, "Discard chart appearance changes")->click();
    EXPECT_EQ(*manager->appearance(), ChartAppearance{});
}

TEST_F(ChartPropertiesDialogTest, SwatchReadsAnyQtColourAndPicksReadableText) {
    ColorSwatchButton swatch("#ffffff");
    EXPECT_EQ(swatch.color(), "#FFFFFF");
    EXPECT_NE(swatch.styleSheet().indexOf("color: #111827"), -1);
    swatch.set_color("navy");
    EXPECT_EQ(swatch.color(), "#000080");
    EXPECT_NE(swatch.styleSheet().indexOf("color: #FFFFFF"), -1);
    swatch.set_color("not a colour");
    EXPECT_EQ(swatch.text(), "#000000");
}

// Run by hand to look at the dialog: --gtest_also_run_disabled_tests; writes under /tmp.
TEST_F(ChartPropertiesDialogTest, DISABLED_Screenshot) {
    ChartPropertiesDialog dialog(*manager);
    dialog.show();
    auto* navigation = dialog.findChild<QListWidget*>("propertiesNavigation");
    for (int page = 0; page < navigation->count(); ++page) {
        navigation->setCurrentRow(page);
        QApplication::processEvents();
        dialog.grab().save(QStringLiteral("/tmp/chart_properties_%1.png").arg(page));
    }
}

}  // namespace
}  // namespace tav::ovt_engine
