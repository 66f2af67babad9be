// The drawing workspace toolbar and the Drawings library menu over the
// built-in catalogue, with in-memory preference and favourite stores.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QColor>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "drawing/ui/DrawingLibraryMenuController.hpp"
#include "drawing/ui/DrawingWorkspaceToolbar.hpp"

namespace tav::drawing {
namespace {

using Texts = std::vector<std::string>;

class DrawingWorkspaceToolbarTest : public ::testing::Test {
protected:
    DrawingWorkspaceToolbarTest() : favorites_((register_builtin_drawing_tools(registry_), registry_), std::nullopt) {}

    std::unique_ptr<DrawingWorkspaceToolbar> toolbar() {
        return std::make_unique<DrawingWorkspaceToolbar>(
            registry_, favorites_, preferences_,
            [this](const std::string& id) -> std::optional<bool> {
                activated_.push_back(id);
                return activation_result_;
            },
            [this] { ++cursor_calls_; }, [] {}, [] {});
    }
    static Texts texts(const DrawingWorkspaceToolbar& bar) {
        Texts out;
        for (const QToolButton* button : bar.buttons()) out.push_back(button->text().toStdString());
        return out;
    }
    static bool active(const QWidget* widget) { return widget->property("active").toBool(); }
    void add_custom_tool(const std::string& category, const std::string& type, const std::string& name) {
        DrawingToolDefinitionFields d;
        d.type_id = type;
        d.display_name = name;
        d.factory = &TrendLine::create;
        d.category = category;
        d.icon = "c";
        registry_.register_definition(DrawingToolDefinition(std::move(d)));
        DrawingToolActivationFields a;
        a.activation_id = name;
        a.type_id = type;
        a.display_name = name;
        registry_.register_activation(DrawingToolActivation(std::move(a)));
    }
    static void drop(FavoriteToolButton* target, const std::string& text) {
        QMimeData data;
        data.setText(QString::fromStdString(text));
        EXPECT_TRUE(target->accept_drop(&data));
    }

    DrawingToolRegistry registry_;
    FavoriteDrawingManager favorites_;
    DrawingWorkspacePreferenceStore preferences_{std::nullopt};
    Texts activated_;
    std::optional<bool> activation_result_;
    int cursor_calls_ = 0;
};

TEST_F(DrawingWorkspaceToolbarTest, ExpandedAndCollapsedContentsWithTheActiveLookKept) {
    auto bar = toolbar();
    EXPECT_EQ(texts(*bar), (Texts{"X", "<", "*", "H", "/", "V", "L", "S", "[]", "/", "[]", "F", "R", "O", "Del"}));
    EXPECT_EQ(bar->favorite_buttons().at("trendline")->toolTip(), "Trendline (Alt+T)");
    EXPECT_EQ(bar->width(), 52);
    EXPECT_TRUE(active(bar->cursor_button()));

    bar->favorite_buttons().at("trendline")->click();
    EXPECT_EQ(activated_, Texts{"trendline"});  // none as the result counts as success
    EXPECT_TRUE(active(bar->favorite_buttons().at("trendline")));
    EXPECT_TRUE(active(bar->category_buttons().at("Lines")));
    EXPECT_FALSE(active(bar->favorites_button()));
    EXPECT_FALSE(active(bar->cursor_button()));

    activation_result_ = false;  // a refused activation keeps the previous look
    bar->activate_tool("rectangle");
    EXPECT_TRUE(active(bar->category_buttons().at("Lines")));
    EXPECT_FALSE(active(bar->category_buttons().at("Shapes")));

    bar->toggle_collapsed();
    EXPECT_EQ(texts(*bar), (Texts{"X", ">"}));
    EXPECT_EQ(bar->width(), 36);
    bar->buttons()[1]->click();  // ">" expands again
    EXPECT_EQ(texts(*bar).size(), 15u);
    EXPECT_TRUE(active(bar->favorite_buttons().at("trendline")));

    bar->cursor_button()->click();
    EXPECT_EQ(cursor_calls_, 1);
    EXPECT_FALSE(bar->active_tool_id().has_value());
    EXPECT_TRUE(active(bar->cursor_button()));
    bar->set_active_tool("not_registered");
    EXPECT_FALSE(active(bar->cursor_button()));
    EXPECT_FALSE(active(bar->category_buttons().at("Lines")));
}

TEST_F(DrawingWorkspaceToolbarTest, CategoriesMenusPinningAndNoFavourites) {
    add_custom_tool("Custom Tools", "custom.one", "Custom One");
    add_custom_tool("Favorites", "custom.fav", "Odd One");
    for (const std::string& id : favorites_.favorite_ids()) (void)favorites_.set_favorite(id, false);
    auto bar = toolbar();
    // No favourites: the categories follow the collapse button; "Favorites" lists nothing.
    EXPECT_EQ(texts(*bar), (Texts{"X", "<", "/", "[]", "F", "R", "C", "O", "Del"}));
    EXPECT_EQ(bar->favorites_button(), nullptr);

    QMenu* lines = bar->category_buttons().at("Lines")->menu();
    ASSERT_NE(lines, nullptr);
    const auto actions = lines->actions();
    EXPECT_EQ(actions[0]->text(), "H  Horizontal Line\tAlt+H");
    EXPECT_EQ(actions[1]->text(), "Pin to Favorites");
    actions[1]->trigger();  // pins, and the toolbar rebuilds
    EXPECT_EQ(favorites_.favorite_ids(), Texts{"horizontal_line"});
    EXPECT_EQ(texts(*bar)[2], "*");
    EXPECT_EQ(bar->category_buttons().at("Lines")->menu()->actions()[1]->text(), "Unpin from Favorites");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DrawingWorkspaceToolbarTest, DroppingAFavouriteReordersAndStoresTheOrder) {
    auto bar = toolbar();
    drop(bar->favorite_buttons().at("horizontal_line"), "rectangle");  // the last onto the first
    EXPECT_EQ(favorites_.favorite_ids().front(), "rectangle");
    EXPECT_EQ(preferences_.preferences().favorite_order, favorites_.favorite_ids(false));
    EXPECT_EQ(texts(*bar)[3], "[]");

    const Texts before = favorites_.favorite_ids();
    drop(bar->favorite_buttons().at("trendline"), "trendline");  // onto itself
    drop(bar->favorite_buttons().at("trendline"), "path");       // not a favourite
    EXPECT_EQ(favorites_.favorite_ids(), before);
    QMimeData image_only;
    image_only.setImageData(QColor(Qt::red));
    EXPECT_FALSE(bar->favorite_buttons().at("trendline")->accept_drop(&image_only));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DrawingWorkspaceToolbarTest, LibraryMenuListsTheWholeCatalogueAndPinsFavourites) {
    add_custom_tool("Custom Tools", "custom.one", "Custom One");
    QMenu menu;
    DrawingLibraryMenuController controller(&menu, registry_, favorites_, [this](const std::string& id) {
        activated_.push_back(id);
    });
    Texts titles;
    for (const QAction* action : menu.actions()) titles.push_back(action->text().toStdString());
    EXPECT_EQ(titles, (Texts{"Custom Tools", "Fibonacci", "Lines", "Measurement", "Shapes", "", "Manage Favorites"}));
    EXPECT_EQ(controller.tool_actions().at("vertical_line")->text(), "V  Vertical Line");
    EXPECT_TRUE(controller.favorite_actions().at("rectangle")->isChecked());
    EXPECT_FALSE(controller.favorite_actions().at("path")->isChecked());

    controller.tool_actions().at("path")->trigger();
    EXPECT_EQ(activated_, Texts{"path"});
    controller.favorite_actions().at("trendline")->setChecked(false);
    EXPECT_FALSE(favorites_.is_favorite("trendline"));
    controller.favorite_actions().at("trendline")->setChecked(true);
    EXPECT_EQ(favorites_.favorite_ids().back(), "trendline");

    (void)favorites_.set_favorite("path", true);  // pinned elsewhere: the next opening shows it
    emit menu.aboutToShow();
    EXPECT_TRUE(controller.favorite_actions().at("path")->isChecked());

    FavoriteDrawingToolbar column(registry_, favorites_, [](const std::string&) {}, [] {}, [] {}, "");
    EXPECT_EQ(column.favorite_buttons().size(), favorites_.favorite_ids().size());
    (void)favorites_.set_favorite("path", false);
    EXPECT_FALSE(column.favorite_buttons().contains("path"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tav::drawing
