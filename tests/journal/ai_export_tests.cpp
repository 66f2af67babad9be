// The AI analysis package: selection, screenshots, the text files and the archive, read back.
#include <chrono>
#include <map>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "ReviewFixture.hpp"
#include "core/Json.hpp"
#include "journal/AIExportManager.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/ui/QtImageCodec.hpp"
#include "support/ExceptionMessage.hpp"
#include "support/ZipArchive.hpp"

namespace tav::journal {
namespace {

using namespace std::chrono;
using test_support::message_of;
using test_support::read_archive;

std::vector<std::string> names_of(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

std::string member(const std::vector<std::pair<std::string, std::string>>& files, const std::string& name) {
    return test_support::archive_member(files, "Orvanta_AI_Analysis/" + name);
}

constexpr core::UtcTime EXPORT_TIME = sys_days{2026y / 1 / 2} + 3h + 4min + 5s;

class AIExport : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        journal_ = folder() / "journals" / "Swing Trades.ovj";
        std::filesystem::create_directories(journal_.parent_path());
        store_.emplace(journal_, false);
    }
    AIExportManager manager() {
        AIExportManager m(journal_, codec_, "1.0.1");
        m.set_clock([] { return EXPORT_TIME; });
        return m;
    }
    void save(const JournalCandidate& candidate) {
        store_->save_context_entry(candidate, "2024-03-01T10:00:00+00:00");
    }
    std::filesystem::path out() const { return folder() / "export"; }

    std::filesystem::path journal_;
    std::optional<JournalManager> store_;
    ui::QtImageCodec codec_;
};

TEST_F(AIExport, PacksTheNewestCompletedTradesInAscendingOrderWithSortedAsciiFiles) {
    for (const char* id : {"A", "B", "C"}) save(test::review_candidate(id));
    JournalCandidate draft = test::review_candidate("D");
    draft.trade_status = "OPEN";
    save(draft);
    test::renumber(journal_, "A", 7);
    test::renumber(journal_, "B", 12);
    test::renumber(journal_, "C", 15);
    test::renumber(journal_, "D", 20);
    test::write_png(journal_.parent_path() / "Swing Trades_Screenshots" / "b_htf.png", 3000, 1000);
    test::write_png(journal_.parent_path() / "Swing Trades_Screenshots" / "c_res.png", 1200, 800);
    test::set_screenshot(journal_, "B", "htf_screenshot", "Swing Trades_Screenshots/b_htf.png");
    test::set_screenshot(journal_, "C", "result_screenshot", "Swing Trades_Screenshots\\c_res.png");
    test::set_screenshot(journal_, "A", "htf_screenshot", "Swing Trades_Screenshots/b_htf.png");
    test::exec_bound(journal_, "UPDATE journal_entries SET remarks = ?1 WHERE trade_id = 'C'", "Caf\xC3\xA9 \xE2\x82\xAC");

    AIExportOptions options;
    options.trade_limit = 2;
    std::vector<std::string> progress;
    const AIExportResult result =
        manager().export_package(out(), options, [&](const std::string& text) { progress.push_back(text); });

    EXPECT_EQ(progress, std::vector<std::string>(AI_EXPORT_PROGRESS.begin(), AI_EXPORT_PROGRESS.end()));
    EXPECT_EQ(result.zip_path, out() / "Orvanta_AI_Analysis_20260102_030405.zip");
    EXPECT_EQ(result.trades_exported, 2);
    EXPECT_GT(result.original_screenshot_bytes, 0u);
    EXPECT_EQ(result.optimized_package_bytes, std::filesystem::file_size(result.zip_path));
    EXPECT_EQ(result.compression_ratio, ai_compression_ratio(result.original_screenshot_bytes,
                                                             result.optimized_package_bytes));
    // Only the archive is left in the export folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out()), std::filesystem::directory_iterator()), 1);

    const auto files = read_archive(result.zip_path);
    EXPECT_EQ(names_of(files), (std::vector<std::string>{
                                   "Orvanta_AI_Analysis/AI_INSTRUCTIONS.md",
                                   "Orvanta_AI_Analysis/journal.json",
                                   "Orvanta_AI_Analysis/manifest.json",
                                   "Orvanta_AI_Analysis/README.md",
                                   "Orvanta_AI_Analysis/summary.json",
                                   "Orvanta_AI_Analysis/Trade_0012/HTF.jpg",
                                   "Orvanta_AI_Analysis/Trade_0015/Result.jpg",
                               }));

    const std::string journal_text = member(files, "journal.json");
    for (const std::string name : {"journal.json", "manifest.json", "summary.json"}) {
        const std::string text = member(files, name);
        EXPECT_NE(text.back(), '\n') << name;
        for (const char c : text) ASSERT_GE(static_cast<unsigned char>(c), 0x0A) << name;
        for (const char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << name;
    }
    EXPECT_NE(journal_text.find("\"Remarks\": \"Caf\\u00e9 \\u20ac\""), std::string::npos);
    const core::Json records = core::parse_json(journal_text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["Journal Entry"], 12);
    EXPECT_EQ(records[1]["Journal Entry"], 15);
    EXPECT_EQ(records[0]["Screenshot file references"], (core::Json{{"htf", "Trade_0012/HTF.jpg"}}));
    EXPECT_EQ(records[1]["Screenshot file references"], (core::Json{{"result", "Trade_0015/Result.jpg"}}));
    EXPECT_EQ(records[0]["Order Number"], "4B");
    EXPECT_EQ(records[0]["Trade Statistics"], (core::Json{{"Partial Realized", nullptr}}));
    EXPECT_EQ(journal_text.substr(0, 40), "[\n  {\n    \"Journal Entry\": 12,\n    \"Orde");

    const core::Json manifest = core::parse_json(member(files, "manifest.json"));
    EXPECT_EQ(core::dump_json(manifest),
              "{\"package_version\": \"1.0\", \"orvanta_version\": \"1.0.1\", \"journal_name\": \"Swing Trades\", "
              "\"journal_file\": \"Swing Trades.ovj\", \"export_date\": \"2026-01-02T03:04:05+00:00\", "
              "\"completed_trades\": 2, \"total_screenshots\": 2, \"image_quality\": \"Balanced\", "
              "\"export_type\": \"AI Trade Analysis\"}");
    const core::Json summary = core::parse_json(member(files, "summary.json"));
    EXPECT_EQ(summary["Total trades"], 2);
    EXPECT_EQ(summary["Average RR"], 1.5);
    EXPECT_EQ(summary["Average Loss"], nullptr);
    EXPECT_EQ(summary["Winning trades"], 2);
    EXPECT_EQ(member(files, "README.md").substr(0, 22), "# Tavrello AI Export\n\n");

    QImage wide;
    const std::string wide_bytes = member(files, "Trade_0012/HTF.jpg");
    ASSERT_TRUE(wide.loadFromData(reinterpret_cast<const uchar*>(wide_bytes.data()),
                                  static_cast<int>(wide_bytes.size()), "JPG"));
    EXPECT_EQ(wide.size(), QSize(1600, 533));
    QImage kept;
    const std::string kept_bytes = member(files, "Trade_0015/Result.jpg");
    ASSERT_TRUE(kept.loadFromData(reinterpret_cast<const uchar*>(kept_bytes.data()),
                                  static_cast<int>(kept_bytes.size()), "JPG"));
    EXPECT_EQ(kept.size(), QSize(1200, 800));
}

TEST_F(AIExport, ScreenshotsOutsideTheJournalFolderAreNeverRead) {
    save(test::review_candidate("A"));
    const std::filesystem::path folder_of_journal = journal_.parent_path();
    test::write_png(folder() / "secret.png", 40, 30);
    test::write_png(folder_of_journal / "shots" / "ok.png", 40, 30);
    std::filesystem::create_directories(folder_of_journal / "links");
    std::filesystem::create_symlink(folder() / "secret.png", folder_of_journal / "links" / "escape.png");
    const std::uintmax_t ok_size = std::filesystem::file_size(folder_of_journal / "shots" / "ok.png");

    test::set_screenshot(journal_, "A", "htf_screenshot", (folder() / "secret.png").string());
    test::set_screenshot(journal_, "A", "mtf_screenshot", "shots/../../secret.png");
    test::set_screenshot(journal_, "A", "entry_tf_screenshot", "links/escape.png");
    test::set_screenshot(journal_, "A", "result_screenshot", "shots/ok.png");
    const AIExportResult result = manager().export_package(out());

    EXPECT_EQ(result.original_screenshot_bytes, ok_size);
    const auto files = read_archive(result.zip_path);
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files.back().first, "Orvanta_AI_Analysis/Trade_0001/Result.jpg");
}

TEST_F(AIExport, MissingAndUndecodableScreenshotsAreSkippedButUndecodableOnesCount) {
    save(test::review_candidate("A"));
    std::filesystem::create_directories(journal_.parent_path() / "s");
    {
        std::ofstream broken(journal_.parent_path() / "s" / "broken.png", std::ios::binary);
        broken << "not an image at all";
    }
    test::set_screenshot(journal_, "A", "htf_screenshot", "s/broken.png");
    test::set_screenshot(journal_, "A", "mtf_screenshot", "s/missing.png");
    const AIExportResult result = manager().export_package(out());

    EXPECT_EQ(result.original_screenshot_bytes, 19u);
    EXPECT_LT(result.compression_ratio, 0.0);  // the archive outgrew 19 bytes of sources
    const auto files = read_archive(result.zip_path);
    EXPECT_EQ(files.size(), 5u);
    const core::Json records = core::parse_json(member(files, "journal.json"));
    EXPECT_EQ(records[0]["Screenshot file references"], core::Json::object());
}

TEST_F(AIExport, AllRolesAndNotesOffLeaveFiveFilesWhileTheSummaryStillListsStrategies) {
    save(test::review_candidate("A", "GBPUSD", "Fade"));
    save(test::review_candidate("B", "EURUSD", "Breakout"));
    test::write_png(journal_.parent_path() / "s" / "a.png", 50, 50);
    test::set_screenshot(journal_, "A", "htf_screenshot", "s/a.png");

    AIExportOptions options;
    options.include_screenshots = {{"htf", false}};  // the other roles are missing, so off
    options.include_strategy = false;
    options.include_trade_statistics = false;
    options.image_quality = " Small ";
    const AIExportResult result = manager().export_package(out(), options);

    EXPECT_EQ(result.original_screenshot_bytes, 0u);
    EXPECT_EQ(result.compression_ratio, 0.0);
    const auto files = read_archive(result.zip_path);
    EXPECT_EQ(files.size(), 5u);
    const core::Json records = core::parse_json(member(files, "journal.json"));
    EXPECT_FALSE(records[0].contains("Strategy"));
    EXPECT_FALSE(records[0].contains("Trade Statistics"));
    EXPECT_TRUE(records[0].contains("Mistake"));
    const core::Json summary = core::parse_json(member(files, "summary.json"));
    EXPECT_EQ(summary["Strategies used"], (core::Json{"Breakout", "Fade"}));
    EXPECT_EQ(summary["Symbols traded"], (core::Json{"EURUSD", "GBPUSD"}));
    const core::Json manifest = core::parse_json(member(files, "manifest.json"));
    EXPECT_EQ(manifest["image_quality"], "Small Size");
    EXPECT_EQ(manifest["total_screenshots"], 0);
    const std::string instructions = member(files, "AI_INSTRUCTIONS.md");
    EXPECT_NE(instructions.find("### Detected Strategies\n\n- Breakout\n- Fade\n"), std::string::npos);
    EXPECT_NE(instructions.find("- Date range: 2024-03-01 to 2024-03-01\n"), std::string::npos);
}

TEST_F(AIExport, AFailedArchiveWriteLeavesTheEarlierArchiveAndNoLeftovers) {
    save(test::review_candidate("A"));
    const AIExportResult first = manager().export_package(out());
    const std::string earlier = test::read_file(first.zip_path);

    detail::set_ai_archive_probe([&](const std::filesystem::path&) {
        // A staged file vanishes before the archive is written.
        for (const auto& item : std::filesystem::recursive_directory_iterator(out())) {
            if (item.path().filename() == "journal.json") {
                std::filesystem::remove(item.path());
                break;
            }
        }
    });
    EXPECT_THROW(manager().export_package(out()), JournalRuntimeError);
    detail::set_ai_archive_probe({});

    EXPECT_EQ(test::read_file(first.zip_path), earlier);
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(out())) left.push_back(item.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Orvanta_AI_Analysis_20260102_030405.zip"});
}

TEST_F(AIExport, JournalReadErrorsPassOnAndDraftOnlyJournalsStillExport) {
    JournalCandidate draft = test::review_candidate("A");
    draft.trade_status = "OPEN";
    save(draft);
    const AIExportResult result = manager().export_package(out());
    EXPECT_EQ(result.trades_exported, 0);
    EXPECT_EQ(manager().completed_trade_count(), 0);
    const core::Json summary = core::parse_json(member(read_archive(result.zip_path), "summary.json"));
    EXPECT_EQ(summary["Date range"], (core::Json{{"Start", ""}, {"End", ""}}));
    EXPECT_EQ(summary["Average RR"], nullptr);

    const std::filesystem::path old = folder() / "old.ovj";
    test::exec_bound(old, "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    test::exec_bound(old, "INSERT INTO metadata VALUES ('schema_version', '1')");
    test::exec_bound(old, "CREATE TABLE journal_entries (id INTEGER PRIMARY KEY, entry_number INTEGER)");
    AIExportManager legacy(old, codec_, "1.0.1");
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)legacy.export_package(out()); }),
              "OVJ journal must be upgraded before AI export.");
}

TEST(AIExportRules, PresetsFoldersRatiosAndFitting) {
    struct Preset {
        const char* name;
        const char* display;
        int edge;
    };
    for (const Preset& c : {Preset{" Small ", "Small Size", 1000}, Preset{"MAXIMUM", "Maximum", 2200},
                            Preset{"ultra", "Balanced", 1600}, Preset{"", "Balanced", 1600}}) {
        EXPECT_EQ(ai_quality_preset(c.name).display_name, c.display) << c.name;
        EXPECT_EQ(ai_quality_preset(c.name).longest_edge, c.edge) << c.name;
    }
    EXPECT_EQ(ai_trade_folder_name(7), "Trade_0007");
    EXPECT_EQ(ai_trade_folder_name(12345), "Trade_12345");
    EXPECT_EQ(ai_compression_ratio(0, 500), 0.0);
    EXPECT_EQ(ai_compression_ratio(800, 900), -12.5);
    EXPECT_EQ(ai_compression_ratio(3, 1), 66.67);
    EXPECT_EQ(fit_within_edge({3000, 1000}, 1600), (ImageSize{1600, 533}));
    EXPECT_EQ(fit_within_edge({1000, 3000}, 1600), (ImageSize{533, 1600}));
    EXPECT_EQ(fit_within_edge({1200, 800}, 1600), (ImageSize{1200, 800}));

    std::vector<OVJJournalEntry> entries(3);
    entries[0].entry_number = 15;
    entries[1].entry_number = 7;
    entries[2].entry_number = 12;
    const auto numbers = [](const std::vector<OVJJournalEntry>& list) {
        std::vector<std::int64_t> out;
        for (const auto& e : list) out.push_back(e.entry_number);
        return out;
    };
    EXPECT_EQ(numbers(select_ai_export_entries(entries, 2)), (std::vector<std::int64_t>{12, 15}));
    EXPECT_EQ(numbers(select_ai_export_entries(entries, 0)), (std::vector<std::int64_t>{7, 12, 15}));
    EXPECT_EQ(numbers(select_ai_export_entries(entries, 9)), (std::vector<std::int64_t>{7, 12, 15}));
}

// Every average of the summary is rounded to four decimals: the mean of
// -46.00, -46.20 and -46.20 is -46.1333.
TEST(AIExportRules, SummaryAveragesRoundToFourDecimals) {
    std::vector<OVJJournalEntry> entries(5);
    entries[0].result_money = 10.0;
    entries[0].result_r = 1.0;
    entries[1].result_money = 20.00005;
    entries[2].result_money = -46.0;
    entries[2].partial_realized = 0.0;
    entries[2].result_r = 2.0 / 3.0;
    entries[3].result_money = -46.2;
    entries[4].result_money = -46.2;
    const core::Json summary = ai_summary(entries, "J.ovj", "2026-01-02T03:04:05+00:00");
    EXPECT_EQ(summary["Average Profit"], 15.0);
    EXPECT_EQ(summary["Average Loss"], -46.1333);
    EXPECT_EQ(core::dump_json(summary["Average Loss"]), "-46.1333");
    EXPECT_EQ(summary["Average RR"], 0.8333);
    EXPECT_EQ(summary["Partial trades"], 0);
    EXPECT_EQ(ai_json_text(core::Json{{"a", 100.0}}), "{\n  \"a\": 100.0\n}");
}

}  // namespace
}  // namespace tav::journal
