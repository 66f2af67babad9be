// The manager and its configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineFixtures.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "support/ExceptionMessage.hpp"
#include "support/PublicationKills.hpp"

namespace tav::indicator_engine_v2 {
namespace {

namespace fs = std::filesystem;
using State = IndicatorLifecycleState;
using test::scripted_definition;
using test_support::message_of;
using Ids = std::vector<std::string>;

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tav_v2_manager_" + new_indicator_id());
        path_ = folder_ / "Sessions" / IndicatorV2Persistence::FILE_NAME;
    }
    void TearDown() override { fs::remove_all(folder_); }

    static IndicatorRegistry registry() {
        IndicatorRegistry registry;
        registry.register_definition(scripted_definition("EMA", {IndicatorInput{"close", true}}));
        auto planned = scripted_definition("Planned", {});
        planned.factory = nullptr;
        registry.register_definition(planned);
        auto broken = scripted_definition("Broken", {});
        broken.factory = [](const IndicatorDefinition&, const IndicatorConfig&) { return nullptr; };
        registry.register_definition(broken);
        return registry;
    }
    [[nodiscard]] std::string file_text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write_file(const std::string& text) const {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }
    [[nodiscard]] test::ScriptedModel& scripted(IndicatorEngineV2Manager& manager, const std::string& id) const {
        return dynamic_cast<test::ScriptedModel&>(*manager.model(id));
    }

    fs::path folder_;
    fs::path path_;
};

TEST_F(ManagerTest, FileBytesFollowTheFormat) {
    IndicatorEngineV2Manager manager(registry(), IndicatorV2Persistence(path_));
    manager.load();
    EXPECT_TRUE(manager.configs().empty());
    const auto config = manager.create("EMA", "ovt", {{"label", "Z\u00fcrich"}, {"period", 14}}, true, false);
    const std::string expected = "{\n"
                                 "  \"version\": 2,\n"
                                 "  \"indicators\": [\n"
                                 "    {\n"
                                 "      \"id\": \"" + config.indicator_id + "\",\n"
                                 "      \"type\": \"EMA\",\n"
                                 "      \"namespace\": \"ovt\",\n"
                                 "      \"settings\": {\n"
                                 "        \"label\": \"Z\\u00fcrich\",\n"
                                 "        \"period\": 14\n"
                                 "      },\n"
                                 "      \"visible\": true,\n"
                                 "      \"enabled\": false,\n"
                                 "      \"order\": 0,\n"
                                 "      \"pane_id\": null\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}";
    EXPECT_EQ(file_text(), expected);
    EXPECT_EQ(manager.runtime().lifecycle().state(config.indicator_id), State::INITIALIZED);
    for (const auto& entry : fs::directory_iterator(path_.parent_path())) {
        EXPECT_EQ(entry.path().filename(), IndicatorV2Persistence::FILE_NAME) << "no temporary file is left behind";
    }
}

TEST_F(ManagerTest, ReadsLenientlyAndWritesUnknownTypesBack) {
    write_file(R"({"indicators": [
        {"id": 7, "type": "Mystery", "settings": {"k": [1, 2]}, "order": 2.9, "pane_id": "p1", "visible": 0},
        {"type": "EMA"},
        {"id": "e1", "type": "EMA", "settings": "bad"},
        {"id": "e2", "type": "EMA", "enabled": ""}
    ]})");
    IndicatorEngineV2Manager manager(registry(), IndicatorV2Persistence(path_));
    manager.load();
    const auto configs = manager.configs();
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].indicator_id, "7");
    EXPECT_EQ(configs[0].order, 2);
    EXPECT_FALSE(configs[0].visible);
    EXPECT_EQ(configs[0].pane_id, "p1");
    EXPECT_EQ(configs[0].namespace_name, "ovt");
    EXPECT_EQ(manager.model("7"), nullptr);
    EXPECT_FALSE(configs[1].enabled);
    EXPECT_NE(manager.model("e2"), nullptr);

    manager.set_visible("e2", false);
    const auto reread = IndicatorV2Persistence(path_).load();
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[0], configs[0]) << "an entry without a model is written back as read";

    write_file("{not json");
    manager.load();
    EXPECT_TRUE(manager.configs().empty());
    write_file("[1, 2]");
    manager.load();
    EXPECT_TRUE(manager.configs().empty());
}

TEST_F(ManagerTest, ASaveKilledAtEachStepLeavesTheEarlierOrTheNewFile) {
    const auto configs = [](std::size_t count) {
        std::vector<IndicatorConfig> made;
        for (std::size_t i = 0; i < count; ++i) {
            made.push_back(IndicatorConfig::create("EMA", "ovt", {{"period", 10 + i}}));
        }
        return made;
    };
    const struct {
        tav::test::KillPoint point;
        std::size_t configs_after;
    } rows[] = {
        {{core::PublicationStep::TEMP_WRITTEN, IndicatorV2Persistence::FILE_NAME}, 1},
        {{core::PublicationStep::SYNCED, IndicatorV2Persistence::FILE_NAME}, 1},
        {{core::PublicationStep::BEFORE_RENAME, IndicatorV2Persistence::FILE_NAME}, 1},
        {{core::PublicationStep::RENAMED, IndicatorV2Persistence::FILE_NAME}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point));
        fs::remove_all(folder_);
        IndicatorV2Persistence(path_).save(configs(1));
        ASSERT_EQ(tav::test::run_killed_at(row.point, [&] { IndicatorV2Persistence(path_).save(configs(2)); }),
                  tav::test::KillOutcome::KILLED);
        EXPECT_EQ(IndicatorV2Persistence(path_).load().size(), row.configs_after);
        IndicatorV2Persistence(path_).save(configs(3));
        EXPECT_EQ(IndicatorV2Persistence(path_).load().size(), 3U);
    }
}

TEST_F(ManagerTest, OrdersSurviveRemovalAndDriveCalculationOrder) {
    IndicatorEngineV2Manager manager(registry(), IndicatorV2Persistence(path_));
    const auto first = manager.create("EMA");
    const auto second = manager.create("EMA");
    manager.remove(first.indicator_id);
    const auto third = manager.create("EMA");
    EXPECT_EQ(manager.configs()[0].order, 1);
    EXPECT_EQ(third.order, 1);
    const auto result = manager.calculate(1, {}, DirtyInputSet::full());
    EXPECT_EQ(result.calculated, (Ids{second.indicator_id, third.indicator_id}));
    EXPECT_EQ(manager.runtime().lifecycle().state(first.indicator_id), State::DESTROYED);
    EXPECT_EQ(message_of<core::ValueError>([&] { manager.remove(first.indicator_id); }),
              "Invalid indicator lifecycle transition: destroyed -> destroyed");
    EXPECT_EQ(IndicatorV2Persistence(path_).load().size(), 2u);
}

TEST_F(ManagerTest, ChangesReachCacheLifecycleAndModel) {
    IndicatorEngineV2Manager manager(registry(), IndicatorV2Persistence(path_));
    const std::string id = manager.create("EMA", "ovt", {{"period", 14}, {"alpha", 10}, {"color", "#fff"}}).indicator_id;
    (void)manager.calculate(1, {}, DirtyInputSet::full());
    ASSERT_EQ(manager.publish_visible().size(), 1u);

    manager.update_settings(id, {{"alpha", 99}, {"extra", true}});
    EXPECT_EQ(core::dump_json(manager.configs()[0].settings),
              R"({"period": 14, "alpha": 99, "color": "#fff", "extra": true})");
    EXPECT_EQ(scripted(manager, id).resets, 1);
    EXPECT_EQ(scripted(manager, id).config().settings["alpha"], 99);
    auto result = manager.calculate(2, {}, DirtyInputSet{{"close"}, 4, false});
    EXPECT_EQ(result.full_rebuilds, (Ids{id})) << "the reset instance has no cache entry to update";

    manager.set_visible(id, false);
    EXPECT_TRUE(manager.publish_visible().empty());
    EXPECT_EQ(manager.runtime().lifecycle().state(id), State::HIDDEN);
    manager.set_visible(id, true);
    EXPECT_EQ(manager.runtime().lifecycle().state(id), State::PUBLICATION_READY);
    EXPECT_EQ(manager.publish_visible().size(), 1u) << "showing needs no recalculation";

    manager.set_enabled(id, false);
    EXPECT_TRUE(manager.publish_visible().empty()) << "disabling drops the cached outputs at once";
    manager.set_visible(id, false);
    EXPECT_EQ(manager.runtime().lifecycle().state(id), State::DISABLED);
    EXPECT_FALSE(IndicatorV2Persistence(path_).load()[0].visible);
    EXPECT_THROW(manager.set_enabled(id, false), core::ValueError);
    manager.set_enabled(id, true);
    EXPECT_EQ(manager.runtime().lifecycle().state(id), State::INITIALIZED);
}

TEST_F(ManagerTest, RefusalsChangeNothing) {
    IndicatorEngineV2Manager manager(registry(), IndicatorV2Persistence(path_));
    EXPECT_THROW(manager.create("Unknown"), core::KeyError);
    EXPECT_EQ(message_of<core::ValueError>([&] { manager.create("Planned"); }),
              "Indicator has no V2 factory yet: Planned");
    EXPECT_EQ(message_of<core::TypeError>([&] { manager.create("Broken"); }),
              "Factory for Broken did not return IndicatorBaseModel");
    EXPECT_EQ(message_of<core::KeyError>([&] { manager.set_visible("nope", true); }), "Unknown indicator: nope");
    EXPECT_THROW(manager.update_settings("nope", {}), core::KeyError);
    EXPECT_TRUE(manager.configs().empty());
    EXPECT_FALSE(fs::exists(path_));
}

TEST(ManagerWithoutFile, RunsWithoutPersistence) {
    IndicatorRegistry registry;
    registry.register_definition(scripted_definition("EMA", {IndicatorInput{"close", true}}));
    IndicatorOutputCache shared_cache;
    IndicatorEngineV2Manager manager(std::move(registry), std::nullopt, &shared_cache);
    manager.load();
    manager.create("EMA");
    (void)manager.calculate(1, {}, DirtyInputSet::full());
    EXPECT_EQ(shared_cache.values().size(), 1u);
}

}  // namespace
}  // namespace tav::indicator_engine_v2
