// The challenge configuration dialog over a scratch definition file and
// small template files written here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "challenge/ui/ChallengeConfigDialog.hpp"
#include "ChallengeFileFixture.hpp"

namespace tav::challenge {
namespace {

class ConfigDialogTest : public testing::ChallengeFileTest {
protected:
    void SetUp() override {
        ChallengeFileTest::SetUp();
        manager_.emplace(folder_ / "prop_firm_challenges.json");
        templates_ = folder_ / "templates.json";
        write(templates_, R"({"templates": [
            {"id": "ftmo", "name": "Two-Step Challenge", "profit_target_percent": 10.0, "daily_loss_percent": 5.0,
             "max_drawdown_percent": 10.0, "drawdown_policy": "STATIC", "minimum_trading_days": 4,
             "maximum_trading_days": 30, "leverage": 100},
            {"id": "custom", "name": "Custom", "custom": true}]})");
    }
    std::unique_ptr<ui::ChallengeConfigDialog> open(const std::filesystem::path& templates) {
        auto dialog = std::make_unique<ui::ChallengeConfigDialog>(*manager_, nullptr, templates);
        dialog->set_presenters([this](const QString& title, const QString& text) {
            warnings_.push_back(title.toStdString() + ": " + text.toStdString());
        },
                               [this](const QString&, const QString&) { return answer_yes_; });
        return dialog;
    }
    static void choose(QComboBox* combo, const QString& text) { combo->setCurrentIndex(combo->findText(text)); }

    std::filesystem::path templates_;
    std::optional<ChallengeManager> manager_;
    std::vector<std::string> warnings_;
    bool answer_yes_ = true;
};

TEST_F(ConfigDialogTest, TemplateLimitsFollowTheAccountSizeAndStoreAsPercent) {
    auto dialog = open(templates_);
    // An empty repository shows the default definition of the "ftmo" template, unsaved.
    EXPECT_EQ(dialog->name_edit->text(), "Two-Step Challenge 10K");
    EXPECT_TRUE(dialog->profit_target_edit->isReadOnly());
    choose(dialog->account_size_combo, "100K");
    EXPECT_EQ(dialog->profit_target_edit->text(), "10000.00");
    choose(dialog->account_size_combo, "50K");
    EXPECT_EQ(dialog->profit_target_edit->text(), "5000.00");
    EXPECT_EQ(dialog->name_edit->text(), "Two-Step Challenge 10K");  // the name is kept
    dialog->save_button->click();
    ASSERT_EQ(manager_->all_challenges().size(), 1U);
    const ChallengeDefinition& stored = manager_->all_challenges()[0];
    EXPECT_EQ(stored.profit_target, 10.0);
    EXPECT_EQ(stored.profit_target_type, "percent");
    EXPECT_EQ(stored.account_size, 50000.0);
    EXPECT_EQ(stored.maximum_trading_days, 30);
    EXPECT_EQ(dialog->definition_list->item(0)->text(), "Two-Step Challenge 10K");

    // Switching to Custom keeps the shown amounts, which are then stored as money.
    choose(dialog->template_combo, "Custom");
    EXPECT_FALSE(dialog->profit_target_edit->isReadOnly());
    EXPECT_EQ(dialog->profit_target_edit->text(), "5000.00");
    dialog->daily_loss_edit->setText("1,500");
    dialog->enabled_check->setChecked(false);
    dialog->save_button->click();
    const ChallengeDefinition custom = manager_->all_challenges()[0];
    EXPECT_EQ(custom.profit_target, 5000.0);
    EXPECT_EQ(custom.daily_loss_limit, 1500.0);
    EXPECT_EQ(custom.daily_loss_limit_type, "currency");
    EXPECT_EQ(dialog->definition_list->item(0)->text(), "Two-Step Challenge 10K (Disabled)");
    EXPECT_TRUE(warnings_.empty());
}

// With a prepared template the three limits are the template's: the fields
// take no keys, and they say so (whose they are and how to type one) and look
// it under the program's style sheet, unlike an editable field; Custom makes
// them editable fields again.
TEST_F(ConfigDialogTest, TemplateLimitFieldsSayAndShowThatTheyAreTheTemplates) {
    const char* root = std::getenv("TAV_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "CTest sets TAV_SOURCE_DIR";
    QFile sheet(QString::fromUtf8(root) + "/resources/app/style.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    struct PlainStyleAfterwards {
        ~PlainStyleAfterwards() { qApp->setStyleSheet(QString()); }
    } plain_style_afterwards;
    auto dialog = open(templates_);
    dialog->resize(900, 640);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    //! The field's face just inside its left border, where no text is drawn.
    const auto face = [](QLineEdit* edit) { return edit->grab().toImage().pixelColor(3, edit->height() / 2); };
    const QColor editable = face(dialog->name_edit);
    struct Field {
        QLineEdit* edit;
        const char* percent;
    };
    for (const Field& field : {Field{dialog->profit_target_edit, "10"}, Field{dialog->daily_loss_edit, "5"},
                               Field{dialog->max_drawdown_edit, "10"}}) {
        QLineEdit* edit = field.edit;
        const QString before = edit->text();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, "9");
        EXPECT_EQ(edit->text(), before) << "keys are not taken";
        EXPECT_EQ(edit->toolTip().toStdString(),
                  std::string("Set by the Two-Step Challenge template: ") + field.percent +
                      "% of the account size. Choose the Custom template to type your own amount.");
        EXPECT_NE(face(edit), editable) << field.percent << ": looks like a field to type in";
    }
    choose(dialog->template_combo, "Custom");
    QTest::mouseClick(dialog->profit_target_edit, Qt::LeftButton);
    dialog->profit_target_edit->selectAll();
    QTest::keyClicks(dialog->profit_target_edit, "1250");
    EXPECT_EQ(dialog->profit_target_edit->text(), "1250");
    EXPECT_TRUE(dialog->profit_target_edit->toolTip().isEmpty());
    EXPECT_EQ(face(dialog->daily_loss_edit), editable);
}

// A custom limit typed with a comma reads as the program's other amount
// fields read it: thousands before three digits, the decimal point before
// others; so "2,5" is two and a half, never twenty-five.
TEST_F(ConfigDialogTest, TypedLimitsReadACommaAsEveryAmountFieldDoes) {
    auto dialog = open(folder_ / "missing.json");
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    struct Case {
        const char* typed;
        double stored;
    };
    for (const Case& c : {Case{"2,5", 2.5}, Case{"1,500", 1500.0}, Case{"12,345.50", 12345.5}, Case{"0,75", 0.75}}) {
        QLineEdit* edit = dialog->daily_loss_edit;
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        QTest::mouseClick(dialog->save_button, Qt::LeftButton);
        ASSERT_EQ(manager_->all_challenges().size(), 1U) << c.typed;
        EXPECT_EQ(manager_->all_challenges()[0].daily_loss_limit, c.stored) << c.typed;
    }
    EXPECT_EQ(warnings_, std::vector<std::string>{});
}

TEST_F(ConfigDialogTest, StoredValuesOutsideTheChoicesAndUnmatchedPercentDefinitions) {
    ChallengeDefinition odd;
    odd.challenge_name = "Odd";
    odd.template_id = "gone";
    odd.account_size = 15000;
    odd.leverage = 25;
    odd.profit_target = 8;
    odd.profit_target_type = "percent";
    manager_->create_challenge(odd);
    auto dialog = open(templates_);
    EXPECT_EQ(dialog->template_combo->currentText(), "Custom");
    EXPECT_EQ(dialog->account_size_combo->currentText(), "5K");
    EXPECT_EQ(dialog->leverage_combo->currentText(), "1:1");
    EXPECT_EQ(dialog->profit_target_edit->text(), "8.00");
    dialog->save_button->click();
    EXPECT_EQ(manager_->all_challenges()[0].profit_target, 8.0);
    EXPECT_EQ(manager_->all_challenges()[0].profit_target_type, "currency");
    EXPECT_EQ(manager_->all_challenges()[0].account_size, 5000.0);
}

TEST_F(ConfigDialogTest, SaveRefusesInvalidFormsWithEveryWarning) {
    auto dialog = open(folder_ / "missing.json");
    EXPECT_TRUE(dialog->load_error_label->text().startsWith(
        "Built-in challenge templates could not be loaded because the template file is missing: "));
    EXPECT_EQ(dialog->name_edit->text(), "New Challenge");
    EXPECT_EQ(dialog->profit_target_edit->text(), "1000.00");
    EXPECT_EQ(dialog->daily_loss_edit->text(), "500.00");
    EXPECT_FALSE(dialog->profit_target_edit->isReadOnly());

    choose(dialog->min_days_combo, "10");
    choose(dialog->max_days_combo, "5");
    dialog->save_button->click();
    for (QLineEdit* edit : {dialog->profit_target_edit, dialog->daily_loss_edit, dialog->max_drawdown_edit}) {
        edit->clear();
    }
    choose(dialog->max_days_combo, "Optional");
    dialog->save_button->click();
    dialog->name_edit->setText("  ");
    dialog->save_button->click();
    EXPECT_EQ(warnings_, (std::vector<std::string>{
                             "Invalid Challenge: Maximum trading days must be greater than or equal to minimum "
                             "trading days.",
                             "Invalid Challenge: Profit target is required.",
                             "Invalid Challenge: Daily loss limit is required.",
                             "Invalid Challenge: Maximum drawdown is required.",
                             "Invalid Challenge: Challenge name is required.",
                         }));
    EXPECT_TRUE(manager_->all_challenges().empty());
    // Duplicate and Delete change nothing while the default is unsaved.
    dialog->duplicate_button->click();
    dialog->delete_button->click();
    EXPECT_TRUE(manager_->all_challenges().empty());
}

TEST_F(ConfigDialogTest, UnusableTemplatesAndRepositoryErrorsKeepTheDialogUsable) {
    write(templates_, R"({"templates": [{"id": "x"}]})");
    auto dialog = open(templates_);
    EXPECT_EQ(dialog->load_error_label->text(),
              "Built-in challenge templates could not be loaded. Custom configuration is still available.");
    ASSERT_EQ(dialog->templates().size(), 1U);
    EXPECT_TRUE(dialog->templates()[0].custom);

    dialog->create_button->click();
    ASSERT_EQ(manager_->all_challenges().size(), 1U);
    fail_at(core::PublicationStep::BEFORE_RENAME);
    dialog->name_edit->setText("Renamed");
    dialog->save_button->click();
    fail_at(std::nullopt);
    ASSERT_EQ(warnings_.size(), 1U);
    EXPECT_EQ(warnings_[0], "Challenge Configuration: The challenge definitions could not be saved. The list shows "
                            "what is stored.");
    EXPECT_EQ(warnings_[0].find(folder_.string()), std::string::npos);

    // A refusal by the access policy shows the policy's message.
    ChallengeSession active;
    active.status = "ACTIVE";
    manager_->set_access_policy(std::make_shared<ChallengeAccessPolicy>(std::optional<ChallengeSession>(active)));
    dialog->create_button->click();
    ASSERT_EQ(warnings_.size(), 2U);
    EXPECT_EQ(warnings_[1], "Challenge Configuration: A challenge is currently active.");
    EXPECT_EQ(dialog->definition_list->count(), static_cast<int>(manager_->all_challenges().size()));
}

}  // namespace
}  // namespace tav::challenge
