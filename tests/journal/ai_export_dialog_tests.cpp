// The AI export dialog: choices to options, the folder check, the outcome messages and the busy guard.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "ReviewFixture.hpp"
#include "core/Json.hpp"
#include "journal/AIExportManager.hpp"
#include "journal/ui/AIExportDialog.hpp"
#include "journal/ui/QtImageCodec.hpp"

namespace tav::journal::ui {
namespace {

template <class T>
T* child(QWidget& parent, const QString& text) {
    for (T* widget : parent.findChildren<T*>()) {
        if (widget->text() == text) return widget;
    }
    ADD_FAILURE() << "no control " << text.toStdString();
    return nullptr;
}

struct Messages {
    std::vector<std::pair<QString, QString>> shown;
    AIExportDialogPorts ports() {
        AIExportDialogPorts p;
        p.warning = [this](const QString& t, const QString& x) { shown.emplace_back("warning:" + t, x); };
        p.critical = [this](const QString& t, const QString& x) { shown.emplace_back("critical:" + t, x); };
        p.information = [this](const QString& t, const QString& x) { shown.emplace_back("information:" + t, x); };
        p.choose_folder = [](const QString&, const QString&) -> std::optional<QString> { return std::nullopt; };
        return p;
    }
};

// Tries to close the dialog from inside the running export.
class ClosingCodec final : public ImageCodec {
public:
    QDialog* dialog = nullptr;
    bool visible_after = false;
    bool convert_to_jpeg(const std::filesystem::path& source, const std::filesystem::path& target, int edge,
                         int quality) override {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
        dialog->close();
        dialog->reject();
        QApplication::processEvents();
        visible_after = dialog->isVisible() && dialog->result() == QDialog::Rejected;
        return inner.convert_to_jpeg(source, target, edge, quality);
    }
    QtImageCodec inner;
};

class AIExportDialogTest : public journal::test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        journal_ = folder() / "Mine.ovj";
        JournalManager store(journal_, false);
        for (const char* id : {"A", "B", "C"}) {
            store.save_context_entry(journal::test::review_candidate(id), "2024-03-01T10:00:00+00:00");
        }
    }
    std::size_t zips() const {
        std::size_t n = 0;
        for (const auto& item : std::filesystem::directory_iterator(folder())) n += item.path().extension() == ".zip";
        return n;
    }
    std::filesystem::path journal_;
    Messages messages_;
};

TEST_F(AIExportDialogTest, DefaultsAndChoicesBecomeOptions) {
    AIExportDialog dialog(journal_, nullptr, messages_.ports());
    EXPECT_EQ(dialog.windowTitle(), "Export Trades For AI Analysis");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("AIExportFolder")->text().toStdString(), folder().string());
    const AIExportOptions defaults = dialog.options();
    EXPECT_EQ(defaults.trade_limit, 100);
    EXPECT_EQ(defaults.include_screenshots, (AIExportOptions{}.include_screenshots));
    EXPECT_EQ(defaults.image_quality, "balanced");
    EXPECT_FALSE(dialog.findChild<QSpinBox*>("AIExportCustomCount")->isEnabled());

    child<QRadioButton>(dialog, "Last 25")->setChecked(true);
    child<QCheckBox>(dialog, "MTF Screenshot")->setChecked(false);
    child<QCheckBox>(dialog, "Remarks")->setChecked(false);
    child<QRadioButton>(dialog, "Small Size")->setChecked(true);
    AIExportOptions chosen = dialog.options();
    EXPECT_EQ(chosen.trade_limit, 25);
    EXPECT_FALSE(chosen.includes_role("mtf"));
    EXPECT_TRUE(chosen.includes_role("entry"));
    EXPECT_FALSE(chosen.include_remarks);
    EXPECT_EQ(chosen.image_quality, "small");

    child<QRadioButton>(dialog, "Custom")->setChecked(true);
    auto* custom = dialog.findChild<QSpinBox*>("AIExportCustomCount");
    EXPECT_TRUE(custom->isEnabled());
    custom->setValue(0);  // clamped to the smallest count
    EXPECT_EQ(dialog.options().trade_limit, 1);
}

TEST_F(AIExportDialogTest, BrowseStartsAtTheFieldOrTheJournalFolder) {
    std::vector<QString> starts;
    std::optional<QString> answer = QString("/chosen/folder");
    AIExportDialogPorts ports = messages_.ports();
    ports.choose_folder = [&](const QString& title, const QString& start) {
        EXPECT_EQ(title, "Select Export Folder");
        starts.push_back(start);
        return answer;
    };
    AIExportDialog dialog(journal_, nullptr, ports);
    auto* field = dialog.findChild<QLineEdit*>("AIExportFolder");
    field->clear();
    dialog.browse_folder();
    EXPECT_EQ(field->text(), "/chosen/folder");
    answer.reset();
    dialog.browse_folder();
    EXPECT_EQ(field->text(), "/chosen/folder");
    EXPECT_EQ(starts, (std::vector<QString>{QString::fromStdString(folder().string()), "/chosen/folder"}));
}

TEST_F(AIExportDialogTest, ABlankFolderWarnsAndWritesNothing) {
    AIExportDialog dialog(journal_, nullptr, messages_.ports());
    dialog.show();
    dialog.findChild<QLineEdit*>("AIExportFolder")->setText("   ");
    dialog.run_export();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0], std::make_pair(QString("warning:Export Folder Required"),
                                                 QString("Choose an export folder.")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(zips(), 0u);
}

TEST_F(AIExportDialogTest, CustomOneExportsTheNewestTradeAndReportsWithoutThePath) {
    AIExportDialog dialog(journal_, nullptr, messages_.ports());
    dialog.show();
    child<QRadioButton>(dialog, "Custom")->setChecked(true);
    dialog.findChild<QSpinBox*>("AIExportCustomCount")->setValue(1);
    dialog.run_export();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "information:AI Export Complete");
    const QString text = messages_.shown[0].second;
    EXPECT_TRUE(text.startsWith("AI Export Complete\n\nTrades Exported\n1\n\nOriginal Screenshot Size\n0 bytes\n\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("Compression Ratio\n0.00 %\n\nReady for AI Analysis"));
    EXPECT_FALSE(text.contains(QString::fromStdString(folder().string())));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(zips(), 1u);
}

TEST_F(AIExportDialogTest, AFailureShowsTheStepsMessageAndKeepsTheDialogUsable) {
    const std::filesystem::path old = folder() / "old.ovj";
    journal::test::exec_bound(old, "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    journal::test::exec_bound(old, "INSERT INTO metadata VALUES ('schema_version', '1')");
    journal::test::exec_bound(old, "CREATE TABLE journal_entries (id INTEGER PRIMARY KEY)");
    AIExportDialog dialog(old, nullptr, messages_.ports());
    dialog.show();
    child<QCheckBox>(dialog, "Strategy")->setChecked(false);
    dialog.run_export();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0], std::make_pair(QString("critical:AI Export Failed"),
                                                 QString("OVJ journal must be upgraded before AI export.")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.is_busy());
    EXPECT_TRUE(child<QPushButton>(dialog, "Export")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog, "Cancel")->isEnabled());
    EXPECT_FALSE(dialog.options().include_strategy);
}

TEST_F(AIExportDialogTest, EscapeCloseAndRejectAreIgnoredWhileTheExportRuns) {
    journal::test::write_png(folder() / "s" / "a.png", 64, 64);
    journal::test::set_screenshot(journal_, "C", "htf_screenshot", "s/a.png");
    ClosingCodec codec;
    AIExportDialog dialog(journal_, nullptr, messages_.ports(), &codec);
    codec.dialog = &dialog;
    dialog.show();
    dialog.run_export();
    EXPECT_TRUE(codec.visible_after);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "information:AI Export Complete");

    // Idle again: Cancel closes it as rejected.
    AIExportDialog idle(journal_, nullptr, messages_.ports());
    idle.show();
    child<QPushButton>(idle, "Cancel")->click();
    EXPECT_EQ(idle.result(), QDialog::Rejected);
    EXPECT_FALSE(idle.isVisible());
}

TEST(AIExportDialogTexts, SizesAndRatios) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 bytes"}, Case{1023, "1023 bytes"}, Case{1024, "1.00 KB"}, Case{1536, "1.50 KB"},
                          Case{5ull * 1024 * 1024, "5.00 MB"}, Case{3ull << 40, "3072.00 GB"}}) {
        EXPECT_EQ(journal::ai_export_size_text(c.bytes), c.text) << c.bytes;
    }
    journal::AIExportResult result;
    result.compression_ratio = -12.5;
    EXPECT_NE(journal::ai_export_complete_text(result).find("Compression Ratio\n-12.50 %\n"), std::string::npos);
}

}  // namespace
}  // namespace tav::journal::ui
