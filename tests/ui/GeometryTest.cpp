// Desktop geometry arithmetic, the dialog guard on the offscreen screen and
// the adaptive workspace's breakpoints and remembered geometry.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "support/EventLoopWait.hpp"
#include "ui/AdaptiveWorkspaceController.hpp"
#include "ui/DesktopGeometryGuard.hpp"
#include "ui/desktop_geometry.hpp"

namespace tav::ui {
namespace {

TEST(DesktopGeometry, ClampFitAndNativeScaling) {
    const QRect work(0, 0, 1920, 1040);
    struct Clamp {
        QRect rect;
        QRect expected;
    };
    for (const Clamp& c : {Clamp{{100, 100, 400, 300}, {100, 100, 400, 300}},
                           Clamp{{1800, -50, 400, 300}, {1520, 0, 400, 300}},
                           Clamp{{-10, 10, 4000, 0}, {0, 10, 1920, 1}}}) {
        EXPECT_EQ(clamp_rect_to_available(c.rect, work), c.expected);
    }
    const WindowFit fit = plan_window_fit(work, {3000, 2000}, DEFAULT_FIT_MINIMUM, 16);
    EXPECT_EQ(fit.target, QRect(16, 16, 1888, 1008));
    EXPECT_EQ(fit.minimum, QSize(480, 320));
    EXPECT_EQ(plan_window_fit(QRect(0, 0, 300, 200), {100, 100}, {480, 320}, 16).minimum, QSize(268, 168));
    EXPECT_EQ(frame_shift_into(QRect(-5, 900, 100, 200), QRect(16, 16, 1888, 1008)), QPoint(21, -76));

    // A 150 % monitor: native 2880 x 1620, taskbar of 72 native pixels at the bottom.
    const NativeMonitorInfo native{{0, 0, 2880, 1620}, {0, 0, 2880, 1548}};
    EXPECT_EQ(scale_native_work_area(native, QRect(0, 0, 1920, 1080)), QRect(0, 0, 1920, 1032));
    EXPECT_EQ(scale_native_work_area(NativeMonitorInfo{{0, 0, 0, 10}, {}}, QRect(0, 0, 10, 10)), std::nullopt);
    EXPECT_EQ(scale_native_work_area(NativeMonitorInfo{{0, 0, 10, 10}, {-5, 0, 20, 10}}, QRect(0, 0, 10, 10)),
              std::nullopt);

    const DialogFitLimits limits = dialog_fit_limits(QRect(0, 0, 300, 200), QSize(16777215, 16777215), {0, 20}, {0, 0});
    EXPECT_EQ(limits.maximum, QSize(276, 156));
    EXPECT_EQ(limits.minimum, QSize(276, 156));  // the 360 x 240 floor gives way to a small screen
    EXPECT_EQ(dialog_fit_limits(QRect(0, 0, 1920, 1040), QSize(800, 600), {0, 0}, {400, 0}).minimum, QSize(400, 240));
}

TEST(DesktopGeometry, OversizedMessageBoxIsFittedOnTheNextTurn) {
    auto& guard = install_desktop_geometry_guard(*qApp);
    EXPECT_EQ(&install_desktop_geometry_guard(*qApp), &guard);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A plain dialog: a message box re-fixes its own size from its text on
    // every layout request, so it would never show what the guard did.
    QDialog box;
    box.setWindowTitle("Report");
    box.show();
    // Larger than the screen before the event loop turns.
    box.setFixedSize(available.width() + 500, available.height() + 500);
    EXPECT_GT(box.width(), available.width());
    ASSERT_TRUE(test_support::wait_until([&] { return box.width() <= available.width() - 24; }));
    EXPECT_LE(box.height(), available.height() - 24);
    EXPECT_TRUE(available.contains(box.geometry()));
    EXPECT_TRUE(box.property("desktopGeometryOriginalMaximum").isValid());
    EXPECT_GE(box.minimumWidth(), 360);
    EXPECT_GE(box.minimumHeight(), 240);
}

TEST(DesktopGeometry, WindowOffEveryScreenIsRecovered) {
    QWidget window;
    window.setGeometry(-5000, -5000, 400, 300);
    const QRect recovered = recover_window_to_available(window);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(recovered));
    EXPECT_EQ(recovered.size(), window.frameGeometry().size());
}

TEST(AdaptiveWorkspace, BreakpointsMinimaDefaultsAndFlags) {
    struct Width {
        double width;
        const char* breakpoint;
    };
    for (const Width& w : {Width{1199, "small"}, Width{1200, "medium"}, Width{1699, "medium"}, Width{1700, "large"},
                           Width{2399, "large"}, Width{2400, "ultrawide"}, Width{1920 / 1.5, "medium"}}) {
        EXPECT_EQ(breakpoint_for_width(w.width), QString::fromLatin1(w.breakpoint)) << w.width;
    }
    EXPECT_EQ(effective_minimum_size({1024, 620}, QRect(0, 0, 1366, 728)), QSize(1024, 620));
    EXPECT_EQ(effective_minimum_size({1024, 620}, QRect(0, 0, 800, 600)), QSize(768, 552));
    const QRect reference(0, 0, 1920, 1040);
    EXPECT_FALSE(passes_restore_size_test({900, 500}, 0.72, {1024, 620}, reference));
    EXPECT_TRUE(passes_restore_size_test({1382, 748}, 0.72, {1024, 620}, reference));
    EXPECT_TRUE(passes_restore_size_test({10, 10}, 0.0, {1024, 620}, reference));
    EXPECT_EQ(default_workspace_geometry({1024, 620}, 0.88, reference), QRect(115, 62, 1689, 915));
    for (const QVariant& yes : {QVariant(true), QVariant("True"), QVariant("1"), QVariant("YES")}) {
        EXPECT_TRUE(stored_flag(yes));
    }
    for (const QVariant& no : {QVariant(), QVariant("on"), QVariant(1), QVariant(false)}) {
        EXPECT_FALSE(stored_flag(no));
    }
    EXPECT_EQ(columns_for_breakpoint("small", 2, 2, 4, 4), 2);
    EXPECT_EQ(columns_for_breakpoint("ultrawide", 1, 2, 4, 5), 5);
    EXPECT_EQ(columns_for_breakpoint("huge", 1, 3, 4, 4), 3);

    QWidget host;
    auto* grid = new QGridLayout(&host);
    std::vector<QWidget*> cards;
    for (int i = 0; i < 5; ++i) {
        cards.push_back(new QWidget(&host));
        grid->addWidget(cards.back(), 0, i);
    }
    reflow_grid(*grid, cards, 2);
    const QList<QPoint> expected{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
    for (int i = 0; i < 5; ++i) {
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(cards[static_cast<std::size_t>(i)]), &row, &column, &rows, &columns);
        EXPECT_EQ(QPoint(row, column), expected[i]);
    }
    reflow_grid(*grid, cards, 0);
    EXPECT_EQ(grid->columnCount() >= 1, true);
    EXPECT_EQ(grid->count(), 5);
}

class RecordingWindow : public QMainWindow, public AdaptiveBreakpointTarget {
public:
    QStringList reported;
    void apply_adaptive_breakpoint(const QString& breakpoint) override { reported.append(breakpoint); }
};

TEST(AdaptiveWorkspace, ControllerRestoresRemembersAndReportsOnlyChanges) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("layout.ini"), QSettings::IniFormat);
    WorkspaceProfile profile;
    profile.key = "replay_setup_wizard";
    profile.minimum_size = {1024, 620};
    profile.default_area_ratio = 0.88;
    profile.minimum_restore_area_ratio = 0.72;

    const QRect reference = QGuiApplication::primaryScreen()->availableGeometry();
    {
        RecordingWindow window;
        auto* controller = new AdaptiveWorkspaceController(window, profile, &settings);
        controller->restore();
        EXPECT_EQ(window.geometry(), default_workspace_geometry({1024, 620}, 0.88, reference));
        ASSERT_EQ(window.reported.size(), 1);
        window.show();
        QCoreApplication::processEvents();
        window.reported.clear();
        window.resize(1250, 700);
        window.resize(1300, 700);
        window.resize(1750, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.reported, (QStringList{"medium", "large"}));
        EXPECT_TRUE(settings.contains("replay_setup_wizard/geometry"));
        settings.setValue("replay_setup_wizard/maximized", "True");
    }
    {
        RecordingWindow window;
        AdaptiveWorkspaceController controller(window, profile, &settings);
        controller.restore();
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    }
    {
        QDialog dialog;  // a dialog: the stored maximised flag has no effect
        AdaptiveWorkspaceController controller(dialog, profile, &settings);
        controller.restore();
        EXPECT_FALSE(dialog.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(controller.breakpoint(), breakpoint_for_width(dialog.width()));
    }
}

TEST(AdaptiveWorkspace, ConfiguredWindowRemembersItsGeometryOnClose) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("layout.ini"), QSettings::IniFormat);
    QWidget window;
    AdaptiveWorkspaceController& controller =
        configure_adaptive_workspace(window, "journal_window", {800, 500}, 0.85, &settings);
    EXPECT_TRUE(controller.remembers_on_close());
    window.show();
    QCoreApplication::processEvents();
    settings.clear();
    window.close();
    EXPECT_TRUE(settings.contains("journal_window/geometry"));
    EXPECT_EQ(settings.value("journal_window/maximized").toBool(), false);

    // A controller made directly leaves closing to its window.
    QSettings other(dir.filePath("other.ini"), QSettings::IniFormat);
    QWidget plain;
    WorkspaceProfile profile;
    profile.key = "plain";
    profile.minimum_size = {640, 480};
    AdaptiveWorkspaceController direct(plain, profile, &other);
    plain.show();
    QCoreApplication::processEvents();
    other.clear();
    plain.close();
    EXPECT_FALSE(other.contains("plain/geometry"));
}

}  // namespace
}  // namespace tav::ui
