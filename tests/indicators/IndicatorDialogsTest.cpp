// tests/indicators/IndicatorDialogsTest.cpp
// The indicator settings dialog's rows and values, and the manager dialog's
// buttons over a real indicator manager and its settings file.
#include <filesystem>
#include <fstream>
#include <random>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "core/Json.hpp"
#include "indicators/CandleTables.hpp"
#include "indicators/IndicatorManager.hpp"
#include "indicators/default_indicator_settings.hpp"
#include "indicators/ui/IndicatorManagerDialog.hpp"
#include "indicators/ui/IndicatorSettingsDialog.hpp"

namespace tav::indicators {
namespace {

namespace fs = std::filesystem;

QString checked_style(const IndicatorSettingsDialog& dialog) {
    return dialog.style_group()->checkedButton()->property("style_name").toString();
}

TEST(IndicatorSettingsDialogTest, EmaDefaultsShowPeriodColourWidthAndSolid) {
    IndicatorSettingsDialog dialog("EMA", default_indicator_settings("EMA"));
    EXPECT_EQ(dialog.windowTitle(), "EMA Settings");
    ASSERT_EQ(dialog.parameter_controls().size(), 1u);
    EXPECT_EQ(dialog.parameter_controls()[0].key, "period");
    EXPECT_EQ(static_cast<QSpinBox*>(dialog.parameter_controls()[0].control)->value(), 20);
    EXPECT_EQ(dialog.color_button()->text(), "#FACC15");
    // HSL lightness 135: white text.
    EXPECT_EQ(dialog.color_button()->styleSheet(), "background:#FACC15; color:#FFFFFF; border:1px solid #444;");
    EXPECT_EQ(color_preview_style("#F0F0F0"), "background:#F0F0F0; color:#111827; border:1px solid #444;");
    EXPECT_EQ(color_preview_style("nonsense"), "background:nonsense; color:#FFFFFF; border:1px solid #444;");
    EXPECT_EQ(dialog.width_combo()->currentText(), "2");
    EXPECT_EQ(checked_style(dialog), "solid");
    EXPECT_TRUE(dialog.component_controls().empty());
    EXPECT_EQ(dialog.fill_opacity(), nullptr);
    EXPECT_EQ(dialog.values().dump(), R"({"color":"#FACC15","width":2,"style":"solid","period":20})");
}

TEST(IndicatorSettingsDialogTest, IchimokuShowsSevenComponentsAndEighteenPercent) {
    IndicatorSettingsDialog dialog("ICHIMOKU", default_indicator_settings("ICHIMOKU"));
    EXPECT_EQ(dialog.component_controls().size(), 7u);
    EXPECT_EQ(dialog.parameter_controls().size(), 4u);
    ASSERT_NE(dialog.fill_opacity(), nullptr);
    EXPECT_EQ(dialog.fill_opacity()->value(), 18);
    EXPECT_EQ(dialog.fill_opacity()->suffix(), "%");
    const core::Json values = dialog.values();
    EXPECT_DOUBLE_EQ(values.at("cloud_opacity").get<double>(), 0.18);
    EXPECT_EQ(values.at("tenkan_color"), "#38BDF8");
    EXPECT_EQ(values.at("tenkan_width"), 2);
    EXPECT_FALSE(values.contains("cloud_bullish_width"));
}

TEST(IndicatorSettingsDialogTest, ComponentColoursAndChoicesFollowTheirKeys) {
    // The Bollinger fill colour lands in both cloud colours.
    IndicatorSettingsDialog bands("BOLLINGER_BANDS", default_indicator_settings("BOLLINGER_BANDS"));
    bands.set_color_picker([](const QColor&, QWidget*) { return QColor("#123456"); });
    bands.choose_component_color(bands.component_controls().back().color_button);
    EXPECT_EQ(bands.values().at("cloud_bullish_color"), "#123456");
    EXPECT_EQ(bands.values().at("cloud_bearish_color"), "#123456");

    // A new main colour of a MACD leaves the untouched "MACD Line" colour as `color`.
    IndicatorSettingsDialog macd("MACD", default_indicator_settings("MACD"));
    QColor seen;
    macd.set_color_picker([&seen](const QColor& initial, QWidget*) {
        seen = initial;
        return QColor("#ABCDEF");
    });
    macd.choose_color();
    EXPECT_EQ(seen, QColor(Qt::white));
    EXPECT_EQ(macd.selected_color(), "#abcdef");
    EXPECT_EQ(macd.values().at("color"), "#38BDF8");
    EXPECT_EQ(macd.values().at("signal_color"), "#F59E0B");

    // A cancelled chooser changes nothing.
    macd.set_color_picker([](const QColor&, QWidget*) { return QColor(); });
    macd.choose_color();
    EXPECT_EQ(macd.selected_color(), "#abcdef");

    core::Json stochastic = default_indicator_settings("STOCHASTIC");
    stochastic["smoothing_method"] = "ema";
    EXPECT_EQ(IndicatorSettingsDialog("STOCHASTIC", stochastic).smoothing_combo()->currentText(), "EMA");
    core::Json sma = default_indicator_settings("SMA");
    sma["price_source"] = "HL2";
    sma["style"] = "Dashed";
    IndicatorSettingsDialog sma_dialog("SMA", sma);
    EXPECT_EQ(sma_dialog.price_source_combo()->currentText(), "hl2");
    EXPECT_EQ(checked_style(sma_dialog), "solid");
    EXPECT_EQ(IndicatorSettingsDialog("OBV", std::nullopt).color_button()->text(), "#FFD700");
    EXPECT_TRUE(IndicatorSettingsDialog("VWAP", std::nullopt).parameter_controls().empty());
}

class IndicatorManagerDialogTest : public ::testing::Test {
protected:
    struct Chart : IndicatorChartTarget {
        std::vector<ovt_engine::IndicatorDataList> published;
        bool is_ovt_engine() const noexcept override { return true; }
        void set_indicator_data(ovt_engine::IndicatorDataList data) override { published.push_back(std::move(data)); }
    };

    IndicatorManagerDialogTest() {
        std::random_device device;
        folder_ = fs::temp_directory_path() / ("tav_inddlg_" + std::to_string(device()) + std::to_string(device()));
        manager_ = std::make_unique<IndicatorManager>(indicator_config_path(folder_), false);
        manager_->set_chart(&chart_);
    }
    ~IndicatorManagerDialogTest() override {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    void refresh() { manager_->update_indicators(&table_); }
    std::unique_ptr<IndicatorManagerDialog> dialog() {
        auto made = std::make_unique<IndicatorManagerDialog>(*manager_, [this] { refresh(); });
        made->set_error_reporter([this](const QString& message) { reported_.push_back(message); });
        return made;
    }
    QPushButton* button(IndicatorManagerDialog& dialog, const QString& text) {
        for (QPushButton* candidate : dialog.rows_widget()->findChildren<QPushButton*>()) {
            if (candidate->text() == text && !candidate->parentWidget()->isHidden()) return candidate;
        }
        return nullptr;
    }
    QStringList texts(IndicatorManagerDialog& dialog) {
        QStringList out;
        for (QLabel* label : dialog.rows_widget()->findChildren<QLabel*>()) {
            if (!label->isHidden() && !label->parentWidget()->isHidden()) out << label->text();
        }
        return out;
    }

    fs::path folder_;
    Chart chart_;
    core::CandleSeries table_ = testing::flat_table(40, 1.5);
    std::unique_ptr<IndicatorManager> manager_;
    std::vector<QString> reported_;
};

TEST_F(IndicatorManagerDialogTest, EmptyListShowsOnlyTheNotice) {
    auto shown = dialog();
    EXPECT_EQ(shown->windowTitle(), "Indicators");
    EXPECT_EQ(texts(*shown), (QStringList{NO_INDICATORS_ADDED}));
    EXPECT_EQ(button(*shown, "Delete"), nullptr);
}

TEST_F(IndicatorManagerDialogTest, ButtonsApplyAtOnceSaveAndRepublish) {
    core::Json settings = default_indicator_settings("EMA");
    settings["color"] = "#112233";
    const std::string id = manager_->add_indicator("EMA", settings).indicator_id();
    auto shown = dialog();
    EXPECT_EQ(texts(*shown), (QStringList{"■", "EMA (20)"}));

    button(*shown, "Hide")->click();
    EXPECT_FALSE(manager_->find_indicator(id)->visible());
    ASSERT_NE(button(*shown, "Show"), nullptr);

    shown->set_settings_editor([](const std::string& type, const core::Json& current, QWidget*) {
        EXPECT_EQ(type, "EMA");
        core::Json changed = current;
        changed["period"] = 9;
        return std::optional<core::Json>(changed);
    });
    button(*shown, "Edit")->click();
    EXPECT_EQ(manager_->find_indicator(id)->period(), 9);
    EXPECT_NE(core::read_json_file(manager_->path()).dump().find("\"period\":9"), std::string::npos);

    const std::size_t publications = chart_.published.size();
    button(*shown, "Delete")->click();
    EXPECT_TRUE(manager_->indicators().empty());
    EXPECT_EQ(texts(*shown), (QStringList{NO_INDICATORS_ADDED}));
    ASSERT_GT(chart_.published.size(), publications);
    EXPECT_TRUE(chart_.published.back()->empty());
    EXPECT_TRUE(reported_.empty());
}

TEST_F(IndicatorManagerDialogTest, AFailedSaveIsReportedAndTheRowsFollowTheList) {
    const std::string id = manager_->add_indicator("EMA").indicator_id();
    fs::remove_all(folder_);
    std::ofstream(folder_) << "not a folder";
    auto shown = dialog();
    button(*shown, "Delete")->click();
    EXPECT_EQ(reported_, (std::vector<QString>{INDICATOR_CHANGE_FAILED}));
    EXPECT_EQ(texts(*shown), (QStringList{NO_INDICATORS_ADDED}));
    fs::remove(folder_);
}

}  // namespace
}  // namespace tav::indicators
