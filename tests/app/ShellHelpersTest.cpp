// The shell helpers: busy feedback, the icon and splash fallbacks, and the
// composed style sheet.
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <filesystem>
#include <stdexcept>

#include "app/ReplayBusyFeedback.hpp"
#include "app/app_style.hpp"
#include "app/shell_helpers.hpp"
#include "app/shell_resources.hpp"

namespace tav::app {
namespace {

int override_cursor_depth() {
    int depth = 0;
    while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
        ++depth;
    }
    for (int i = 0; i < depth; ++i) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return depth;
}

TEST(ReplayBusyFeedback, BeginningTwiceRestoresTheFirstAndPushesOneCursor) {
    QMainWindow window;
    window.statusBar()->showMessage("Ready");
    QPushButton first;
    QPushButton second;
    QPushButton already_disabled;
    already_disabled.setEnabled(false);
    ReplayBusyFeedback feedback;

    feedback.begin(PREPARING_REPLAY_MESSAGE, &window, {&first, nullptr, &already_disabled});
    EXPECT_FALSE(first.isEnabled());
    EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8("Preparing replay\u2026"));
    feedback.begin(RESTORING_REPLAY_MESSAGE, &window, {&second});
    EXPECT_TRUE(first.isEnabled());
    EXPECT_FALSE(already_disabled.isEnabled());
    EXPECT_FALSE(second.isEnabled());
    EXPECT_EQ(override_cursor_depth(), 1);

    feedback.clear();
    feedback.clear();
    EXPECT_TRUE(second.isEnabled());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");
    EXPECT_EQ(override_cursor_depth(), 0);
}

TEST(ReplayBusyFeedback, ClearsAfterAFailingOperationAndLeavesNoMessage) {
    QMainWindow window;
    window.statusBar();
    QPushButton control;
    ReplayBusyFeedback feedback;
    feedback.begin(RESTORING_REPLAY_MESSAGE, &window, {&control});
    EXPECT_THROW(feedback.clears([]() -> int { throw std::runtime_error("restore failed"); }), std::runtime_error);
    EXPECT_FALSE(feedback.active());
    EXPECT_TRUE(control.isEnabled());
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(override_cursor_depth(), 0);

    // Without a window only the controls and the cursor change.
    feedback.begin(PREPARING_REPLAY_MESSAGE, nullptr, {&control});
    EXPECT_EQ(feedback.clears([] { return 7; }), 7);
    EXPECT_TRUE(control.isEnabled());
}

TEST(ReplayBusyFeedback, AWindowWithoutAStatusBarShowsTheMessageOverItsMiddleWhileTheWorkRuns) {
    QMainWindow window;
    window.resize(800, 500);
    window.show();
    ReplayBusyFeedback feedback;
    const auto overlay = [&window] { return window.findChild<QLabel*>(BUSY_OVERLAY_NAME); };
    feedback.begin(RESTORING_REPLAY_MESSAGE, &window, {});
    EXPECT_EQ(window.findChild<QStatusBar*>(), nullptr) << "no status bar is made for it";
    ASSERT_NE(overlay(), nullptr);
    EXPECT_TRUE(overlay()->isVisible());
    EXPECT_EQ(overlay()->text(), QString::fromUtf8("Restoring saved replay\u2026"));
    EXPECT_TRUE(window.rect().contains(overlay()->geometry().center()));
    feedback.begin(PREPARING_REPLAY_MESSAGE, &window, {});
    QApplication::processEvents();
    ASSERT_EQ(window.findChildren<QLabel*>(BUSY_OVERLAY_NAME).size(), 1);
    EXPECT_EQ(overlay()->text(), QString::fromUtf8("Preparing replay\u2026"));
    feedback.clear();
    EXPECT_EQ(overlay(), nullptr);
}

TEST(ShellAssets, IconAndSplashFallBackWhenNoAssetExists) {
    QTemporaryDir dir;
    set_app_assets_dir(dir.path().toStdString());
    set_builtin_assets_enabled(false);
    QApplication::setWindowIcon(QIcon());
    EXPECT_FALSE(install_application_icon());
    QWidget window;
    apply_app_icon(window);
    EXPECT_TRUE(window.windowIcon().isNull() || window.windowIcon().availableSizes().isEmpty());
    const auto splash = create_startup_splash();
    EXPECT_EQ(splash->pixmap().size(), QSize(760, 440));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));

    // Only the PNG: the application icon is the PNG.
    set_builtin_assets_enabled(true);
    EXPECT_TRUE(find_app_asset(APP_ICON_ICO_PATH).isEmpty());
    EXPECT_EQ(find_app_asset(APP_ICON_PATH), ":/app/assets/icons/tavrello_icon.png");
    EXPECT_TRUE(install_application_icon());
    apply_app_icon(window);
    EXPECT_FALSE(window.windowIcon().isNull());
    set_app_assets_dir({});
    QApplication::setWindowIcon(QIcon());
}

TEST(AppStyle, TheSheetCarriesTheHooksAndEndsWithTheGlyphRules) {
    const QString& sheet = app_style();
    EXPECT_TRUE(sheet.contains("QWidget#StartupRoot { background-color: #050914;"));
    EXPECT_TRUE(sheet.contains("QPushButton#StartupNavButton:checked"));
    EXPECT_TRUE(sheet.contains("QFrame#SetupCard"));
    const qsizetype glyphs = sheet.indexOf("QCheckBox::indicator:checked { image: url(:/app/assets/ui/check.svg)");
    ASSERT_GE(glyphs, 0);
    EXPECT_GT(glyphs, sheet.indexOf("QFrame#FloatingPanel"));
    EXPECT_TRUE(timeframe_toolbar_style().contains("QFrame#TimeframeToolbar QPushButton:checked"));
    EXPECT_EQ(control_glyph_rules({}, {}, {}), QString());
}

// A radio button or check box laid out unchecked and then checked (the
// wizard's spread "Fixed" chosen by the trader) keeps room for its whole
// text: under the application style a checked indicator is no wider than an
// unchecked one, so "Fixed" never reads "Fixec".
TEST(AppStyle, ACheckedIndicatorTakesNoMoreRoomThanAnUncheckedOne) {
    qApp->setStyleSheet(app_style());
    const auto widths = [](QAbstractButton& unchecked, QAbstractButton& checked) {
        checked.setChecked(true);
        unchecked.ensurePolished();
        checked.ensurePolished();
        return std::pair(unchecked.sizeHint().width(), checked.sizeHint().width());
    };
    QRadioButton radio(QStringLiteral("Fixed"));
    QRadioButton checked_radio(QStringLiteral("Fixed"));
    const auto [radio_unchecked, radio_checked] = widths(radio, checked_radio);
    EXPECT_EQ(radio_checked, radio_unchecked);
    QCheckBox box(QStringLiteral("Enable Commission"));
    QCheckBox checked_box(QStringLiteral("Enable Commission"));
    const auto [box_unchecked, box_checked] = widths(box, checked_box);
    EXPECT_EQ(box_checked, box_unchecked);
    qApp->setStyleSheet(QString());
}

TEST(ShellHelpers, AccountCurrenciesAndForexSymbols) {
    EXPECT_EQ(supported_forex_account_currencies(),
              (std::vector<std::string>{"USD", "INR", "EUR", "GBP", "JPY", "AUD", "CAD", "CHF", "NZD"}));
    QTemporaryDir dir;
    const std::filesystem::path config = std::filesystem::path(dir.path().toStdString()) / "Config";

    // No cache yet: the catalogue's built-in pairs, and nothing is written.
    const auto bundled = canonical_supported_forex_symbols(config);
    EXPECT_EQ(bundled.size(), 70U);
    EXPECT_TRUE(std::is_sorted(bundled.begin(), bundled.end()));
    EXPECT_FALSE(std::filesystem::exists(config));

    // A refreshed list in the workspace's cache joins them.
    std::filesystem::create_directories(config);
    std::ofstream(config / "dukascopy_forex_catalog.json")
        << R"({"refreshed_at": "2026-01-02T03:04:05+00:00", "source": "cache", "symbols": ["EURUSD", "USDINR"]})";
    const auto cached = canonical_supported_forex_symbols(config);
    EXPECT_EQ(cached.size(), 71U);
    EXPECT_TRUE(std::binary_search(cached.begin(), cached.end(), "USDINR"));
    EXPECT_TRUE(std::is_sorted(cached.begin(), cached.end()));
}

}  // namespace
}  // namespace tav::app
