// tests/indicators/IndicatorLibraryMenuTest.cpp
// The library menu as a user drives it under the offscreen platform: typing,
// keyboard selection, activation, right-click favourites and the counts.
#include <filesystem>
#include <random>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "indicators/IndicatorFavoriteManager.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"
#include "indicators/ui/IndicatorLibraryMenuController.hpp"
#include "indicators/ui/IndicatorSearchEdit.hpp"

namespace tav::indicators {
namespace {

namespace fs = std::filesystem;

class IndicatorLibraryMenuTest : public ::testing::Test {
protected:
    IndicatorLibraryMenuTest() {
        std::random_device device;
        folder_ = fs::temp_directory_path() / ("tav_libmenu_" + std::to_string(device()) + std::to_string(device()));
        favorites_ = std::make_unique<IndicatorFavoriteManager>(indicator_library_registry(),
                                                                indicator_favorites_path(folder_));
        menu_ = std::make_unique<QMenu>("Indicators");
        controller_ = new IndicatorLibraryMenuController(
            menu_.get(), indicator_library_registry(), *favorites_,
            [this](const IndicatorLibraryEntry& entry) {
                activated_.push_back(entry.indicator_type());
                if (throw_on_activate_) throw std::runtime_error("boom");
            },
            [this] { return counts_; }, [this] { ++manage_calls_; });
        controller_->set_error_reporter([this](const QString& message) { reported_.push_back(message); });
    }
    ~IndicatorLibraryMenuTest() override {
        menu_.reset();
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    void open() {
        menu_->popup(QPoint(10, 10));
        QApplication::processEvents();
    }
    QString active_name() const {
        QAction* active = menu_->activeAction();
        return active == nullptr ? QString() : active->data().toString();
    }
    static QStringList labels(QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) out << action->text();
        return out;
    }
    void key(Qt::Key k) { QTest::keyClick(controller_->search_edit(), k); }

    fs::path folder_;
    std::unique_ptr<IndicatorFavoriteManager> favorites_;
    std::unique_ptr<QMenu> menu_;
    IndicatorLibraryMenuController* controller_ = nullptr;
    std::vector<std::string> activated_;
    IndicatorCounts counts_;
    int manage_calls_ = 0;
    bool throw_on_activate_ = false;
    std::vector<QString> reported_;
};

TEST_F(IndicatorLibraryMenuTest, TypingMaHighlightsMacdAndDownCyclesInRankOrder) {
    open();
    QTest::keyClicks(controller_->search_edit(), "ma");
    EXPECT_EQ(active_name(), "MACD");
    EXPECT_FALSE(controller_->family_menu("Trend")->menuAction()->isVisible());
    EXPECT_TRUE(controller_->search_separator()->isVisible());
    // Shown in menu order, highlighted by rank.
    QStringList shown;
    for (QAction* action : menu_->actions()) {
        if (action->isVisible() && action->data().typeId() == QMetaType::QString) shown << action->data().toString();
    }
    EXPECT_EQ(shown, (QStringList{"EMA", "SMA", "WMA", "VWMA", "MACD", "SESSION_LONDON", "SESSION_NEW_YORK",
                                  "SESSION_TOKYO", "CUSTOM_SESSION"}));
    const QStringList cycle{"EMA",           "SMA",          "WMA",           "VWMA", "SESSION_LONDON",
                            "SESSION_NEW_YORK", "SESSION_TOKYO", "CUSTOM_SESSION", "MACD"};
    for (const QString& expected : cycle) {
        key(Qt::Key_Down);
        EXPECT_EQ(active_name(), expected);
    }
    key(Qt::Key_Up);
    EXPECT_EQ(active_name(), "CUSTOM_SESSION");
    key(Qt::Key_Tab);
    EXPECT_EQ(active_name(), "MACD");
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(activated_, (std::vector<std::string>{"EMA"}));
}

TEST_F(IndicatorLibraryMenuTest, NoMatchHidesEverythingAndEmptySearchMovesToTheFamilies) {
    open();
    QTest::keyClicks(controller_->search_edit(), "zzz");
    for (const std::string family : {"Favorites", "Sessions"}) {
        EXPECT_FALSE(controller_->family_menu(family)->menuAction()->isVisible());
    }
    EXPECT_TRUE(controller_->visible_search_entries().empty());
    EXPECT_TRUE(controller_->manage_action()->isVisible());
    key(Qt::Key_Down);
    EXPECT_EQ(menu_->activeAction(), nullptr);
    key(Qt::Key_Escape);
    EXPECT_TRUE(controller_->search_edit()->text().isEmpty());
    EXPECT_TRUE(menu_->isVisible());

    key(Qt::Key_Down);
    EXPECT_EQ(menu_->activeAction(), controller_->family_menu("Favorites")->menuAction());
    controller_->search_edit()->setFocus();
    key(Qt::Key_Up);
    EXPECT_EQ(menu_->activeAction(), controller_->family_menu("Sessions")->menuAction());
    controller_->search_edit()->setFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(menu_->isVisible());
}

TEST_F(IndicatorLibraryMenuTest, TypingInAFamilySubmenuStartsASearch) {
    open();
    QMenu* trend = controller_->family_menu("Trend");
    QTest::keyClick(trend, Qt::Key_A);
    QTest::keyClick(menu_.get(), Qt::Key_Space);
    EXPECT_EQ(controller_->search_edit()->text(), "a ");
    QTest::keyClick(menu_.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(controller_->search_edit()->text(), "a ");
}

TEST_F(IndicatorLibraryMenuTest, RightClickTogglesTheStarInBothSubmenusWithoutActivating) {
    QMenu* favorites = controller_->family_menu("Favorites");
    EXPECT_EQ(labels(favorites), (QStringList{"No indicators available"}));
    EXPECT_FALSE(favorites->actions().front()->isEnabled());

    open();
    QMenu* trend = controller_->family_menu("Trend");
    trend->popup(QPoint(400, 10));
    QApplication::processEvents();
    QAction* ema = trend->actions().front();
    ASSERT_EQ(ema->text(), "☆  E  EMA");
    QTest::mouseClick(trend, Qt::RightButton, {}, trend->actionGeometry(ema).center());
    QApplication::processEvents();
    EXPECT_TRUE(activated_.empty());
    EXPECT_EQ(trend->actions().front()->text(), "★  E  EMA");
    EXPECT_EQ(labels(favorites), (QStringList{"★  E  EMA"}));
    EXPECT_EQ(controller_->search_action("EMA")->text(), "★  E  EMA");
    EXPECT_EQ(IndicatorFavoriteManager(indicator_library_registry(), indicator_favorites_path(folder_)).favorite_ids(),
              (std::vector<std::string>{"EMA"}));

    QAction* starred = favorites->actions().front();
    favorites->popup(QPoint(400, 10));
    QApplication::processEvents();
    QTest::mouseClick(favorites, Qt::RightButton, {}, favorites->actionGeometry(starred).center());
    QApplication::processEvents();
    EXPECT_EQ(labels(favorites), (QStringList{"No indicators available"}));
    EXPECT_EQ(trend->actions().front()->text(), "☆  E  EMA");
}

TEST_F(IndicatorLibraryMenuTest, LabelsShowCountsAndActivationRefreshesAndSurvivesFailure) {
    counts_ = {{"EMA", 2}, {"RSI", 1}, {"SESSION_LONDON", 0}};
    (void)favorites_->set_favorite("RSI", true);
    EXPECT_EQ(controller_->family_menu("Trend")->actions().front()->text(), "☆  E  EMA (2)");
    EXPECT_EQ(controller_->family_menu("Momentum")->actions().front()->text(), "★  R  RSI ✓");
    EXPECT_EQ(controller_->family_menu("Sessions")->actions().front()->text(), "☆  L  London Session");
    QStringList volume = labels(controller_->family_menu("Volume"));
    EXPECT_EQ(volume.front(), "☆  V  VWAP");

    counts_["EMA"] = 3;
    throw_on_activate_ = true;
    controller_->family_menu("Trend")->actions().front()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(activated_, (std::vector<std::string>{"EMA"}));
    EXPECT_EQ(reported_, (std::vector<QString>{INDICATOR_MENU_ACTION_FAILED}));
    EXPECT_EQ(controller_->family_menu("Trend")->actions().front()->text(), "☆  E  EMA (3)");

    controller_->manage_action()->trigger();
    EXPECT_EQ(manage_calls_, 1);
}

TEST_F(IndicatorLibraryMenuTest, TheSearchTextSurvivesReopening) {
    open();
    QTest::keyClicks(controller_->search_edit(), "rsi");
    menu_->close();
    open();
    EXPECT_EQ(controller_->search_edit()->text(), "rsi");
    EXPECT_EQ(active_name(), "RSI");
}

}  // namespace
}  // namespace tav::indicators
