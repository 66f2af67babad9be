// The trade review workspace: formats and filters, the list and the review side on a fixture
// journal, screenshot confinement, shortcuts, saved state and the Journal menu actions.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "ReviewFixture.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/JournalService.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/ScreenshotManager.hpp"
#include "journal/TradeReview.hpp"
#include "journal/ui/AIExportDialog.hpp"
#include "journal/ui/JournalReviewActions.hpp"
#include "journal/ui/TradeReviewWorkspace.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::journal {
namespace {

using test_support::message_of;

TEST(TradeReviewFormats, ValuesResultsAndTimes) {
    EXPECT_EQ(review_price_text(1.1), "1.10000");
    EXPECT_EQ(review_price_text(std::nullopt), "-");
    EXPECT_EQ(review_money_text(1234.5), "1,234.50");
    EXPECT_EQ(review_money_text(-80.0), "-80.00");
    EXPECT_EQ(review_money_text(-1234567.891), "-1,234,567.89");
    EXPECT_EQ(review_money_text(999.999), "1,000.00");
    EXPECT_EQ(review_money_text(std::nullopt), "-");
    EXPECT_EQ(review_r_text(1.5), "1.50R");
    OVJJournalEntry entry;
    entry.result_money = 40.0;
    EXPECT_EQ(review_result_text(entry), "40.00");
    entry.partial_realized = 12.5;
    EXPECT_EQ(review_result_text(entry), "40.00") << "a closed trade's whole result, its partial closes included";
    entry.journal_status = "Draft";
    EXPECT_EQ(review_result_text(entry), "Partial 12.50") << "still open after a partial close";
    EXPECT_EQ(review_order_text(entry), "Unassigned");

    struct Case {
        const char* created_at;
        const char* date;
        const char* time;
        const char* zone;
        ReviewDisplayTime shown;
    };
    for (const Case& c : {
             Case{"2024-03-01T23:30:00+00:00", "2024-03-01", "23:30:00", "Asia/Kolkata", {"2024-03-02", "05:00:00"}},
             Case{" 2024-03-01T23:30:00 ", "", "", "Nowhere/Unknown", {"2024-03-01", "23:30:00"}},
             Case{"", "2024-05-06", "", "UTC", {"2024-05-06", "00:00:00"}},
             Case{"", "2024-05-06", "07:08:09", "Europe/Berlin", {"2024-05-06", "09:08:09"}},
             Case{"garbage", "2024-05-06", "", "UTC", {"2024-05-06", "-"}},
             Case{"", "", "", "UTC", {"-", "-"}},
         }) {
        OVJJournalEntry e;
        e.created_at = c.created_at;
        e.entry_date = c.date;
        e.entry_time = c.time;
        EXPECT_EQ(review_display_time(e, c.zone), c.shown) << c.created_at << " " << c.zone;
    }
}

TEST(TradeReviewFormats, FiltersAndStrategyOptions) {
    const auto make = [](const char* direction, std::optional<double> money, std::optional<double> partial,
                         const char* strategy) {
        OVJJournalEntry e;
        e.direction = direction;
        e.result_money = money;
        e.partial_realized = partial;
        e.strategy = strategy;
        return e;
    };
    const std::vector<OVJJournalEntry> entries{
        make("buy", 10.0, std::nullopt, "breakout"), make("SELL", -5.0, std::nullopt, "Fade"),
        make("BUY", 0.0, std::nullopt, ""),          make("SELL", std::nullopt, 3.0, "Breakout"),
    };
    struct Case {
        ReviewFilters filters;
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        {{}, {0, 1, 2, 3}},
        {{"Buy", "All Results", "All Strategies"}, {0, 2}},
        {{"Sell", "All Results", "All Strategies"}, {1, 3}},
        {{"All", "Winning Trades", "All Strategies"}, {0}},
        {{"All", "Losing Trades", "All Strategies"}, {1}},
        {{"All", "Partial Realized", "All Strategies"}, {3}},
        {{"All", "All Results", "Breakout"}, {3}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (passes_review_filters(entries[i], c.filters)) kept.push_back(i);
        }
        EXPECT_EQ(kept, c.kept) << c.filters.direction << "/" << c.filters.result << "/" << c.filters.strategy;
    }
    EXPECT_EQ(review_strategy_options(entries),
              (std::vector<std::string>{"All Strategies", "Breakout", "Fade", "breakout"}));
}

TEST(TradeReviewFormats, SavedStateParsing) {
    EXPECT_FALSE(parse_review_state(core::Json::array()));
    const auto parsed = parse_review_state(core::parse_json(
        R"({"search": null, "direction": "Sell", "result": 3, "selected_entry": 2, "geometry": [10, 20.7, 300, 400]})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->search, "");
    EXPECT_EQ(parsed->direction, "Sell");
    EXPECT_FALSE(parsed->result);
    EXPECT_EQ(parsed->selected_entry, 2);
    EXPECT_EQ(parsed->geometry, (std::array<int, 4>{10, 20, 300, 400}));
    EXPECT_FALSE(parse_review_state(core::parse_json(R"({"geometry": [1, 2, 3]})"))->geometry);
    EXPECT_THROW((void)parse_review_state(core::parse_json(R"({"geometry": [1, "2", 3, 4]})")), JournalValueError);
}

class TradeReview : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        journal_ = folder() / "Desk" / "Review.ovj";
        std::filesystem::create_directories(journal_.parent_path());
        store_.emplace(journal_, false);
        store_->open_ovj(journal_);
    }
    void save(const JournalCandidate& c, const char* at = "2024-03-01T23:30:00+00:00") {
        store_->save_context_entry(c, at);
    }
    QString cell(ui::TradeReviewWorkspace& w, int row, int column) {
        return w.list()->model()->index(row, column).data().toString();
    }
    std::vector<std::int64_t> listed(ui::TradeReviewWorkspace& w) {
        std::vector<std::int64_t> out;
        for (int r = 0; r < w.list()->model()->rowCount(); ++r) out.push_back(cell(w, r, 0).toLongLong());
        return out;
    }

    std::filesystem::path journal_;
    std::optional<JournalManager> store_;
};

TEST_F(TradeReview, ADraftOnlyJournalShowsNothing) {
    JournalCandidate draft = test::review_candidate("A");
    draft.trade_status = "OPEN";
    save(draft);
    ui::TradeReviewWorkspace workspace(*store_);
    EXPECT_EQ(workspace.windowTitle(), "Trade Review Workspace");
    EXPECT_EQ(workspace.list()->model()->rowCount(), 0);
    for (const char* key : {"entry_number", "trade_id", "entry_date", "result_money", "partial_realized"}) {
        EXPECT_EQ(workspace.value_text(key), "-") << key;
    }
    EXPECT_EQ(workspace.note_text("strategy"), "");
    for (const ReviewScreenshotSlot& slot : REVIEW_SCREENSHOTS) {
        EXPECT_EQ(workspace.preview(std::string(slot.key))->text(), "No Screenshot");
    }
    EXPECT_EQ(workspace.strategy_filter()->count(), 1);
}

TEST_F(TradeReview, ListsNewestFirstShowsTheSelectionAndFilters) {
    save(test::review_candidate("A", "EURUSD", "Breakout"));
    JournalCandidate losing = test::review_candidate("B", "GBPJPY", "Fade");
    losing.direction = "SELL";
    losing.result_money = -80.0;
    save(losing);
    JournalCandidate partial = test::review_candidate("C", "USDCHF", "Breakout");
    partial.result_money = std::nullopt;
    partial.result_r = std::nullopt;
    partial.partial_realized = 1234.5;
    partial.order_number.clear();
    save(partial);

    ui::TradeReviewWorkspace workspace(*store_, nullptr, [] { return std::string("Asia/Kolkata"); });
    EXPECT_EQ(listed(workspace), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(cell(workspace, 0, 1), "Unassigned");
    EXPECT_EQ(cell(workspace, 0, 2), "2024-03-02");
    EXPECT_EQ(cell(workspace, 0, 5), "Partial 1,234.50");
    EXPECT_EQ(workspace.list()->model()->index(0, 3).data(Qt::UserRole).toLongLong(), 3);
    EXPECT_EQ(workspace.list()->model()->index(0, 3).data(Qt::UserRole + 1).toString(), "C");
    EXPECT_EQ(workspace.list()->model()->headerData(4, Qt::Horizontal).toString(), "Buy/Sell");
    EXPECT_EQ(workspace.value_text("entry_number"), "3");
    EXPECT_EQ(workspace.value_text("entry_time"), "05:00:00");
    EXPECT_EQ(workspace.value_text("result_r"), "-");
    EXPECT_EQ(workspace.value_text("partial_realized"), "1,234.50");
    EXPECT_EQ(workspace.value_text("entry_price"), "1.10000");

    workspace.select_next_trade();
    EXPECT_EQ(workspace.value_text("entry_number"), "2");
    EXPECT_EQ(workspace.value_text("result_money"), "-80.00");
    EXPECT_EQ(workspace.note_text("strategy"), "Fade");
    workspace.select_next_trade();
    workspace.select_next_trade();  // the last row stays
    EXPECT_EQ(workspace.value_text("entry_number"), "1");
    EXPECT_EQ(workspace.value_text("result_r"), "1.50R");
    workspace.select_previous_trade();
    EXPECT_EQ(workspace.value_text("entry_number"), "2");

    struct Search {
        const char* text;
        std::vector<std::int64_t> rows;
    };
    for (const Search& s : {Search{"usd break", {1}}, Search{"eur break", {}}, Search{"  FADE ", {2}},
                            Search{"\xEF\xBC\xA6\xEF\xBD\x81\xEF\xBD\x84\xEF\xBD\x85", {2}}, Search{"", {3, 2, 1}}}) {
        workspace.search_box()->setText(QString::fromUtf8(s.text));
        EXPECT_EQ(listed(workspace), s.rows) << s.text;
    }
    workspace.search_box()->setText("zzz");
    EXPECT_EQ(workspace.value_text("entry_number"), "-");

    workspace.search_box()->clear();
    workspace.direction_filter()->setCurrentText("Sell");
    EXPECT_EQ(listed(workspace), (std::vector<std::int64_t>{2}));
    workspace.direction_filter()->setCurrentText("All");
    workspace.result_filter()->setCurrentText("Winning Trades");
    EXPECT_EQ(listed(workspace), (std::vector<std::int64_t>{1}));
    workspace.result_filter()->setCurrentText("Partial Realized");
    EXPECT_EQ(listed(workspace), (std::vector<std::int64_t>{3}));
    workspace.result_filter()->setCurrentText("All Results");
    workspace.strategy_filter()->setCurrentText("Fade");
    EXPECT_EQ(listed(workspace), (std::vector<std::int64_t>{2}));

    // Another journal without that strategy: the filter falls back.
    JournalManager other(folder() / "Other.ovj", false);
    other.open_ovj(folder() / "Other.ovj");
    other.save_context_entry(test::review_candidate("Z", "XAUUSD", "Range"), "2024-01-01T00:00:00+00:00");
    workspace.set_manager(other);
    workspace.reload_entries();
    EXPECT_EQ(workspace.strategy_filter()->currentText(), "All Strategies");
    EXPECT_EQ(listed(workspace), (std::vector<std::int64_t>{1}));

    // A journal that cannot be read leaves the list as it was.
    const std::filesystem::path broken = folder() / "Broken.ovj";
    test::exec_bound(broken, "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    test::exec_bound(broken, "INSERT INTO metadata VALUES ('schema_version', '99')");
    JournalManager unreadable(broken, false);
    workspace.set_manager(unreadable);
    EXPECT_ANY_THROW(workspace.reload_entries());
    EXPECT_EQ(listed(workspace), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(workspace.value_text("symbol"), "XAUUSD");
}

TEST_F(TradeReview, PreviewsShowOnlyFilesInsideTheJournalFolder) {
    save(test::review_candidate("A"));
    const std::filesystem::path desk = journal_.parent_path();
    test::write_png(desk / "Review_Screenshots" / "htf.png", 320, 200);
    test::write_png(folder() / "outside.png", 320, 200);
    std::filesystem::create_symlink(folder() / "outside.png", desk / "link.png");
    test::set_screenshot(journal_, "A", "htf_screenshot", "Review_Screenshots/htf.png");
    test::set_screenshot(journal_, "A", "mtf_screenshot", "Review_Screenshots/../../outside.png");
    test::set_screenshot(journal_, "A", "entry_tf_screenshot", (folder() / "outside.png").string());
    test::set_screenshot(journal_, "A", "result_screenshot", "link.png");

    ui::TradeReviewWorkspace workspace(*store_);
    workspace.show();
    ui::ScreenshotPreview* htf = workspace.preview("htf_screenshot");
    EXPECT_TRUE(htf->shows_image());
    EXPECT_EQ(htf->text(), "");
    for (const char* key : {"mtf_screenshot", "entry_tf_screenshot", "result_screenshot"}) {
        ui::ScreenshotPreview* preview = workspace.preview(key);
        EXPECT_FALSE(preview->shows_image()) << key;
        EXPECT_EQ(preview->text(), "No Screenshot") << key;
        EXPECT_FALSE(preview->resolved_file()) << key;
    }

    std::vector<QString> opened;
    for (const ReviewScreenshotSlot& slot : REVIEW_SCREENSHOTS) {
        workspace.preview(std::string(slot.key))
            ->set_opener([&](const QString& title, const std::filesystem::path&, QWidget*) { opened.push_back(title); });
    }
    QTest::mouseClick(htf, Qt::LeftButton);
    QTest::keyClick(htf, Qt::Key_Space);
    QTest::mouseClick(workspace.preview("mtf_screenshot"), Qt::LeftButton);
    QTest::keyClick(workspace.preview("result_screenshot"), Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<QString>{"HTF Screenshot", "HTF Screenshot"}));

    // Resizes rescale the kept image; a changed or removed file is read again.
    htf->resize(400, 400);
    EXPECT_EQ(htf->pixmap().size(), QSize(400, 250));
    test::write_png(desk / "Review_Screenshots" / "htf.png", 100, 400);
    htf->resize(300, 300);
    EXPECT_EQ(htf->pixmap().size(), QSize(75, 300));
    std::filesystem::remove(desk / "Review_Screenshots" / "htf.png");
    htf->resize(320, 320);
    EXPECT_EQ(htf->text(), "No Screenshot");
    test::write_png(desk / "Review_Screenshots" / "htf.png", 320, 200);
    htf->resize(330, 330);

    ui::ScreenshotPreviewDialog dialog("HTF Screenshot", *htf->resolved_file());
    EXPECT_EQ(dialog.accessibleName(), "HTF Screenshot preview");
    EXPECT_EQ(dialog.image_label()->pixmap().width(), 940);
    EXPECT_LE(dialog.image_label()->pixmap().height(), 590);
    ui::ScreenshotPreviewDialog broken("MTF Screenshot", folder() / "missing.png");
    EXPECT_EQ(broken.image_label()->text(), "No Screenshot");
}

TEST_F(TradeReview, ShortcutsAccessibilityAndSavedState) {
    for (const char* id : {"A", "B", "C"}) save(test::review_candidate(id));
    ui::TradeReviewWorkspace workspace(*store_);
    EXPECT_EQ(workspace.search_box()->toolTip(), "Focus trade search (Ctrl+F)");
    EXPECT_EQ(workspace.next_button()->toolTip(), "Select next trade (Alt+Right)");
    EXPECT_EQ(workspace.list()->accessibleName(), "Trade review entries table");
    workspace.show();
    QApplication::setActiveWindow(&workspace);
    workspace.list()->setFocus();
    QTest::keyClick(&workspace, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(workspace.value_text("entry_number"), "2");

    workspace.search_box()->setText("eur");
    workspace.direction_filter()->setCurrentText("Buy");
    workspace.select_next_trade();
    workspace.setGeometry(40, 50, 900, 600);
    const core::Json state = workspace.to_workspace_state();
    EXPECT_EQ(state["search"], "eur");
    EXPECT_EQ(state["direction"], "Buy");
    EXPECT_EQ(state["result"], "All Results");
    EXPECT_EQ(state["strategy"], "All Strategies");
    EXPECT_EQ(state["selected_entry"], 2);
    EXPECT_EQ(state["visible"], true);
    EXPECT_EQ(state["geometry"][2], 900);

    ui::TradeReviewWorkspace restored(*store_);
    restored.restore_workspace_state(state);
    EXPECT_EQ(restored.search_box()->text(), "eur");
    EXPECT_EQ(restored.direction_filter()->currentText(), "Buy");
    EXPECT_EQ(restored.value_text("entry_number"), "2");
    EXPECT_EQ(restored.geometry().width(), 900);

    core::Json odd = state;
    odd["selected_entry"] = 99;
    odd["direction"] = "Sideways";
    odd["geometry"] = core::Json::array({1, 2});
    restored.restore_workspace_state(odd);
    EXPECT_EQ(restored.direction_filter()->currentText(), "Buy");
    EXPECT_EQ(restored.value_text("entry_number"), "3");
    EXPECT_EQ(restored.geometry().width(), 900);
    odd["geometry"] = core::Json::array({1, 2, "x", 4});
    EXPECT_THROW(restored.restore_workspace_state(odd), JournalValueError);
}

struct FakeReviewWindow final : ui::ReviewWindowPort {
    QMainWindow window;
    std::string zone = "UTC";
    int no_journal = 0;
    std::vector<QWidget*> tools;
    QWidget* review_parent() override { return &window; }
    std::string replay_timezone() override { return zone; }
    void show_no_active_journal_dialog() override { ++no_journal; }
    void register_floating_tool(QWidget& tool) override { tools.push_back(&tool); }
};

TEST_F(TradeReview, MenuActionsOpenReloadAndRestoreTheWorkspace) {
    save(test::review_candidate("A"));
    PendingJournalQueue queue{[] { return std::string("EURUSD"); }};
    ScreenshotManager screenshots;
    JournalService service(folder() / "Default.ovj", queue, screenshots);
    FakeReviewWindow window;
    ui::JournalReviewActions actions(service, window);

    EXPECT_FALSE(actions.show_trade_review_workspace());
    actions.analyze_active_journal();
    EXPECT_EQ(window.no_journal, 2);
    EXPECT_EQ(actions.review_state(), nullptr);

    service.set_active_ovj_journal(journal_);
    ASSERT_TRUE(actions.show_trade_review_workspace());
    ui::TradeReviewWorkspace* workspace = actions.workspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_TRUE(workspace->isVisible());
    EXPECT_EQ(workspace->parent(), &window.window);
    EXPECT_EQ(window.tools, std::vector<QWidget*>{workspace});
    EXPECT_EQ(workspace->list()->model()->rowCount(), 1);

    save(test::review_candidate("B"), "2024-03-01T20:00:00+00:00");
    // A refused journal leaves the shared manager on its file; the reload still reads the active one.
    const std::filesystem::path newer = folder() / "Newer.ovj";
    test::exec_bound(newer, "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    test::exec_bound(newer, "INSERT INTO metadata VALUES ('schema_version', '99')");
    EXPECT_ANY_THROW(service.set_active_ovj_journal(newer));
    EXPECT_EQ(service.active_ovj_journal_path(), journal_);
    EXPECT_EQ(service.ovj_journal_manager().path(), newer);
    window.zone = "Asia/Kolkata";
    actions.replay_timezone_changed();
    EXPECT_EQ(workspace->list()->model()->rowCount(), 2);
    EXPECT_EQ(workspace->value_text("entry_time"), "01:30:00");
    workspace->hide();
    EXPECT_TRUE(actions.show_trade_review_workspace());
    EXPECT_EQ(actions.workspace(), workspace);
    EXPECT_TRUE(workspace->isVisible());

    core::Json state = actions.review_state();
    state["visible"] = false;
    state["selected_entry"] = 1;
    actions.restore_review_state(state);
    EXPECT_FALSE(workspace->isVisible());
    EXPECT_EQ(workspace->value_text("entry_number"), "1");

    int dialogs = 0;
    actions.set_dialog_runner([&](ui::AIExportDialog& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.manager().journal_path(), journal_);
        EXPECT_EQ(dialog.parent(), &window.window);
    });
    actions.analyze_active_journal();
    EXPECT_EQ(dialogs, 1);
}

}  // namespace
}  // namespace tav::journal
