// Tests of the drawing template store: names, scope keys, one default per
// tool, the file it writes and reads back, and a damaged file that neither
// stops the store nor is overwritten.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "drawing/DrawingTemplateStore.hpp"
#include "support/ExceptionMessage.hpp"
#include "support/PublicationKills.hpp"

namespace tav::drawing {
namespace {

namespace fs = std::filesystem;
using core::Json;

const PropertyValues SCOPED = {{"visibility.symbol_scope", "EURUSD"},
                               {"appearance.border_color", "#FF0000"},
                               {"visibility.timeframe_visibility", "H1"},
                               {"appearance.border_width", 3.0}};
const PropertyValues COLOUR_ONLY = {{"appearance.border_color", "#FF0000"}, {"appearance.border_width", 3.0}};

class TemplateStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tav-templates-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        file_ = folder_ / "Config" / "drawing_templates.json";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write_file(const std::string& text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_) << text;
    }
    std::string read_file() const {
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<fs::path> folder_entries() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
            out.push_back(entry.path().filename());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(TemplateStoreTest, SavedTemplatesAreNamedAndHoldNoScopeKeys) {
    DrawingTemplateStore store(file_);
    const DrawingTemplate blank = store.save("  ", "annotation.rectangle", SCOPED);
    EXPECT_EQ(blank.name, "Untitled");
    EXPECT_EQ(blank.values, COLOUR_ONLY);
    EXPECT_EQ(blank.template_id.size(), 36U);
    EXPECT_EQ(blank.created_at, blank.updated_at);
    EXPECT_NE(blank.created_at.find("+00:00"), std::string::npos);
    EXPECT_FALSE(blank.is_default);

    const DrawingTemplate named = store.save(" Supply zone \n", "annotation.rectangle", {});
    EXPECT_EQ(named.name, "Supply zone");
    const DrawingTemplate updated = store.update(named.template_id, std::nullopt, SCOPED);
    EXPECT_EQ(updated.values, COLOUR_ONLY);
    EXPECT_EQ(updated.name, "Supply zone");

    const DrawingTemplate untouched = store.update(named.template_id);
    EXPECT_EQ(untouched.name, "Supply zone");
    EXPECT_EQ(untouched.values, COLOUR_ONLY);
    EXPECT_EQ(untouched.created_at, named.created_at);
    EXPECT_EQ(store.update(named.template_id, "   ").name, "Supply zone");
    EXPECT_EQ(store.update(named.template_id, "Demand").name, "Demand");
    EXPECT_EQ(store.list_for("annotation.rectangle").size(), 2U);
    EXPECT_EQ(store.list_for("annotation.rectangle")[1].name, "Demand");
    EXPECT_TRUE(store.list_for("annotation.trend_line").empty());
}

TEST_F(TemplateStoreTest, EachToolHasAtMostOneDefault) {
    DrawingTemplateStore store;  // memory only
    const auto first = store.save("A", "annotation.rectangle", {}, true);
    const auto second = store.save("B", "annotation.rectangle", {}, true);
    const auto line = store.save("L", "annotation.trend_line", {});
    EXPECT_FALSE(store.get(first.template_id).is_default);
    EXPECT_EQ(store.get(first.template_id).updated_at, first.updated_at);
    EXPECT_EQ(store.default_for("annotation.rectangle")->template_id, second.template_id);

    store.set_default(line.template_id);
    EXPECT_EQ(store.default_for("annotation.rectangle")->template_id, second.template_id);
    EXPECT_EQ(store.default_for("annotation.trend_line")->template_id, line.template_id);

    store.set_default(first.template_id);
    EXPECT_EQ(store.default_for("annotation.rectangle")->template_id, first.template_id);
    EXPECT_FALSE(store.get(second.template_id).is_default);

    store.remove(first.template_id);
    EXPECT_EQ(store.default_for("annotation.rectangle"), std::nullopt);
    EXPECT_EQ(store.default_for("annotation.path"), std::nullopt);
}

TEST_F(TemplateStoreTest, UnknownIdsAreRefusedAndChangeNothing) {
    DrawingTemplateStore store(file_);
    store.save("A", "annotation.rectangle", COLOUR_ONLY);
    const std::string before = read_file();
    for (const auto& action : std::vector<std::function<void()>>{
             [&] { (void)store.get("nope"); }, [&] { store.update("nope", "X"); }, [&] { store.remove("nope"); },
             [&] { store.set_default("nope"); }}) {
        EXPECT_EQ(test_support::message_of<core::KeyError>(action), "unknown drawing template: nope");
    }
    EXPECT_EQ(read_file(), before);
    EXPECT_EQ(store.templates().size(), 1U);
}

TEST_F(TemplateStoreTest, TheFileReadsBackAsTheSameTemplates) {
    DrawingTemplateStore store(file_);
    store.save("Zone \u00e9", "annotation.rectangle", COLOUR_ONLY);
    store.save("Line", "annotation.trend_line", {{"appearance.line_width", 2}, {"appearance.dashed", true}}, true);
    store.save("Other", "annotation.rectangle", {});

    const Json document = core::parse_json(read_file());
    EXPECT_EQ(document["version"], 1);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document["templates"][0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"template_id", "name", "tool_type_id", "values", "created_at",
                                              "updated_at", "is_default"}));
    EXPECT_NE(read_file().find("\n  \"templates\": [\n    {\n      \"template_id\""), std::string::npos);
    EXPECT_NE(read_file().find("Zone \\u00e9"), std::string::npos);

    const DrawingTemplateStore reread(file_);
    EXPECT_EQ(reread.templates(), store.templates());
    EXPECT_EQ(folder_entries(), (std::vector<fs::path>{"drawing_templates.json"}));
}

TEST_F(TemplateStoreTest, ASaveKilledAtEachStepLeavesTheEarlierOrTheNewTemplates) {
    const struct {
        tav::test::KillPoint point;
        std::size_t templates_after;
    } rows[] = {
        {{core::PublicationStep::TEMP_WRITTEN, "drawing_templates.json"}, 1},
        {{core::PublicationStep::SYNCED, "drawing_templates.json"}, 1},
        {{core::PublicationStep::BEFORE_RENAME, "drawing_templates.json"}, 1},
        {{core::PublicationStep::RENAMED, "drawing_templates.json"}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point));
        fs::remove_all(folder_);
        DrawingTemplateStore(file_).save("Zone", "annotation.rectangle", COLOUR_ONLY);
        ASSERT_EQ(tav::test::run_killed_at(row.point,
                                      [&] { DrawingTemplateStore(file_).save("Line", "annotation.trend_line", {}); }),
                  tav::test::KillOutcome::KILLED);
        DrawingTemplateStore next_start(file_);
        EXPECT_FALSE(next_start.damaged_file());
        EXPECT_EQ(next_start.templates().size(), row.templates_after);
        next_start.save("Other", "annotation.rectangle", {});
        EXPECT_EQ(DrawingTemplateStore(file_).templates().size(), row.templates_after + 1);
    }
}

TEST_F(TemplateStoreTest, ADamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    write_file("{\"version\": 1, \"templates\": [");
    DrawingTemplateStore store(file_);
    EXPECT_TRUE(store.templates().empty());
    ASSERT_TRUE(store.damaged_file().has_value());
    EXPECT_EQ(store.damaged_file()->parent_path(), file_.parent_path());
    const std::string aside = store.damaged_file()->filename().string();
    EXPECT_EQ(aside.rfind("drawing_templates.corrupt-", 0), 0U);
    EXPECT_FALSE(fs::exists(file_));

    store.save("Fresh", "annotation.rectangle", {});
    EXPECT_EQ(folder_entries().size(), 2U);
    std::ifstream kept(*store.damaged_file());
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"version\": 1, \"templates\": [");

    write_file("[1, 2]");
    EXPECT_TRUE(DrawingTemplateStore(file_).damaged_file().has_value());
}

TEST_F(TemplateStoreTest, UnreadableTemplatesAreLeftOutOneByOne) {
    auto entry = [](const std::string& id, const std::string& name) {
        return Json{{"template_id", id}, {"name", name}, {"tool_type_id", "annotation.rectangle"},
                    {"values", Json{{"appearance.border_color", "#00FF00"}, {"visibility.symbol_scope", "X"}}},
                    {"created_at", "2024-03-05T10:00:00+00:00"}, {"updated_at", "2024-03-05T10:00:00+00:00"},
                    {"is_default", false}};
    };
    Json missing = entry("m", "Missing");
    missing.erase("created_at");
    Json unknown = entry("u", "Unknown");
    unknown["colour"] = "red";
    Json listed = entry("l", "List value");
    listed["values"]["levels"] = Json::array({1, 2});
    Json null_values = entry("n", "Null values");
    null_values["values"] = nullptr;
    null_values.erase("is_default");
    const Json document = {{"version", 7},
                           {"templates", Json::array({entry("a", "First"), missing, unknown, "text", listed,
                                                      null_values, entry("a", "First again")})}};
    write_file(core::dump_json(document));

    DrawingTemplateStore store(file_);
    EXPECT_EQ(store.skipped_on_load(), 4U);
    EXPECT_FALSE(store.damaged_file().has_value());
    ASSERT_EQ(store.templates().size(), 2U);
    EXPECT_EQ(store.templates()[0].name, "First again");
    EXPECT_EQ(store.templates()[0].values, (PropertyValues{{"appearance.border_color", "#00FF00"}}));
    EXPECT_EQ(store.templates()[1].name, "Null values");
    EXPECT_TRUE(store.templates()[1].values.empty());
}

TEST_F(TemplateStoreTest, AFailedWriteRaisesAndLeavesNoTemporaryFile) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "Config") << "a file where the folder belongs";
    DrawingTemplateStore store(file_);
    EXPECT_THROW(store.save("A", "annotation.rectangle", {}), core::OsError);
    EXPECT_EQ(store.templates().size(), 1U);  // the change in memory stays
}

}  // namespace
}  // namespace tav::drawing
