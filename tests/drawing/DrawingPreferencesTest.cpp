// The drawing workspace preferences and the favourite tools: defaults, the
// files they write and read back, damaged or wrongly typed files, ordering
// and the subscribers that lapse with their owners.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::drawing {
namespace {

namespace fs = std::filesystem;
using DrawingPreferencesTestIds = std::vector<std::string>;
const DrawingPreferencesTestIds DEFAULT_FAVORITES{"horizontal_line", "trendline", "vertical_line", "long_rr", "short_rr", "rectangle"};

class DrawingPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tav-drawing-prefs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        register_builtin_drawing_tools(registry_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file(const char* name) const { return folder_ / "Config" / name; }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
    DrawingToolRegistry registry_;
};

TEST_F(DrawingPreferencesTest, WorkspacePreferencesLoadLenientlyAndFallBackOnDamage) {
    const fs::path path = file("drawing_workspace.json");
    struct Case {
        const char* text;
        DrawingWorkspacePreferences expected;
    };
    const std::vector<Case> cases{
        {R"({"toolbar": {"dock_position": "top", "collapsed": 1, "icon_only": 0}})", {"left", true, false, {}}},
        {R"({"toolbar": {"dock_position": "right"}, "favorites": {"order": ["rectangle", 7, "rectangle"]}})",
         {"right", false, true, {"rectangle", "rectangle"}}},
        {R"([1, 2])", {}},
        {"not json", {}},
        // Wrongly typed sections are defaults too, not a failure at start-up.
        {R"({"toolbar": "collapsed", "favorites": {"order": "trendline"}})", {}},
        {R"({"toolbar": [true], "favorites": 3})", {}},
    };
    for (const Case& c : cases) {
        write(path, c.text);
        EXPECT_EQ(DrawingWorkspacePreferenceStore(path).preferences(), c.expected) << c.text;
    }
}

TEST_F(DrawingPreferencesTest, WorkspaceSettersSaveThenNotifyOnlyOnChange) {
    const fs::path path = file("drawing_workspace.json");
    DrawingWorkspacePreferenceStore store(path);
    auto owner = std::make_shared<int>(0);
    int notified = 0;
    store.subscribe(owner, [&] {
        ++notified;
        EXPECT_TRUE(fs::exists(path));  // saved before the notification
    });
    EXPECT_FALSE(store.set_dock_position("bottom"));  // becomes "left", which it already is
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(store.set_collapsed(true));
    EXPECT_FALSE(store.set_collapsed(true));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(store.set_favorite_order({"trendline", "path", "trendline"}));
    EXPECT_FALSE(store.set_favorite_order({"trendline", "path"}));
    EXPECT_EQ(read(path), R"({
  "version": 1,
  "toolbar": {
    "dock_position": "left",
    "collapsed": true,
    "icon_only": true
  },
  "favorites": {
    "order": [
      "trendline",
      "path"
    ]
  }
})");
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    EXPECT_EQ(DrawingWorkspacePreferenceStore(path).preferences(), store.preferences());

    owner.reset();  // the subscriber's owner is gone: nobody is called and the list is pruned
    EXPECT_TRUE(store.set_collapsed(false));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(store.subscriber_count(), 0u);

    DrawingWorkspacePreferenceStore memory(std::nullopt);
    EXPECT_TRUE(memory.set_collapsed(true));
}

TEST_F(DrawingPreferencesTest, FavouritesDefaultsFileFormsAndUnknownIds) {
    const fs::path path = file("drawing_favorites.json");
    EXPECT_EQ(FavoriteDrawingManager(registry_, path).favorite_ids(), DEFAULT_FAVORITES);
    struct Case {
        const char* text;
        DrawingPreferencesTestIds expected;
    };
    const std::vector<Case> cases{
        {R"({"favorite_tool_ids": []})", {}},
        {R"({"favorite_tool_ids": ["path", 3]})", DEFAULT_FAVORITES},
        {R"({"favorite_tool_ids": "path"})", DEFAULT_FAVORITES},
        {R"(["path"])", DEFAULT_FAVORITES},
        {"{", DEFAULT_FAVORITES},
        {R"({"favorite_tool_ids": ["rectangle", "path", "rectangle"]})", {"rectangle", "path"}},
    };
    for (const Case& c : cases) {
        write(path, c.text);
        EXPECT_EQ(FavoriteDrawingManager(registry_, path).favorite_ids(), c.expected) << c.text;
    }

    write(path, R"({"favorite_tool_ids": ["retired_tool", "path"]})");
    FavoriteDrawingManager favorites(registry_, path);
    EXPECT_EQ(favorites.favorite_ids(), DrawingPreferencesTestIds{"path"});
    EXPECT_TRUE(favorites.is_favorite("retired_tool"));
    EXPECT_TRUE(favorites.set_favorite("trendline", true));
    EXPECT_FALSE(favorites.set_favorite("trendline", true));
    EXPECT_NE(read(path).find("retired_tool"), std::string::npos);  // written back
    EXPECT_EQ(test_support::message_of<core::KeyError>([&] { favorites.set_favorite("nope", false); }),
              "unknown drawing activation: nope");
}

TEST_F(DrawingPreferencesTest, MovesClampAndTheStoredOrderIsReapplied) {
    FavoriteDrawingManager favorites(registry_, std::nullopt);
    EXPECT_TRUE(favorites.move("trendline", 99));
    EXPECT_EQ(favorites.favorite_ids().back(), "trendline");
    EXPECT_TRUE(favorites.move("trendline", -5));
    EXPECT_EQ(favorites.favorite_ids().front(), "trendline");
    EXPECT_FALSE(favorites.move("trendline", 0));
    EXPECT_FALSE(favorites.move("path", 0));

    // Favourites [b, a, c] and a stored order [a, x, b], x no longer pinned.
    for (const std::string& id : favorites.favorite_ids()) (void)favorites.set_favorite(id, false);
    for (const char* id : {"rectangle", "trendline", "path"}) (void)favorites.set_favorite(id, true);
    reapply_favorite_order(favorites, {"trendline", "long_rr", "rectangle"});
    EXPECT_EQ(favorites.favorite_ids(), (DrawingPreferencesTestIds{"trendline", "path", "rectangle"}));

    // [a, b, c, d]: move(a, 2) gives [b, c, a, d]; unpin and pin again goes last.
    (void)favorites.set_favorite("long_rr", true);
    EXPECT_TRUE(favorites.move("trendline", 2));
    EXPECT_EQ(favorites.favorite_ids(), (DrawingPreferencesTestIds{"path", "rectangle", "trendline", "long_rr"}));
    (void)favorites.set_favorite("path", false);
    (void)favorites.set_favorite("path", true);
    EXPECT_EQ(favorites.favorite_ids().back(), "path");
}

}  // namespace
}  // namespace tav::drawing
