// Tests of the drawing properties dialog: pages and editors generated from
// the descriptors, only changed fields sent, validation failures shown with
// the dialog kept open, Cancel after Apply, and the Templates page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingPropertyModel.hpp"
#include "drawing/DrawingTemplateStore.hpp"
#include "drawing/RRPropertyFramework.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/VerticalLinePropertyFramework.hpp"
#include "drawing/ui/DrawingPropertiesDialog.hpp"
#include "drawing/ui/drawing_ui_controls.hpp"
#include "DrawingUiTestSupport.hpp"

namespace tav::drawing {
namespace {

class DrawingPropertiesDialogTest : public test::QtWidgetTest {
protected:
    std::unique_ptr<DrawingPropertiesDialog> open(const DrawingObjectPtr& item, const PropertyFramework& framework) {
        auto dialog = std::make_unique<DrawingPropertiesDialog>(item, framework, &store, [this] { ++changes; });
        dialog->warning_presenter = [this](QWidget*, const QString& title, const QString& text) {
            warnings.push_back(title + "|" + text);
        };
        return dialog;
    }
    [[nodiscard]] static std::vector<QString> combo_texts(const QComboBox* combo) {
        std::vector<QString> out;
        for (int i = 0; i < combo->count(); ++i) {
            out.push_back(combo->itemText(i));
        }
        return out;
    }
    [[nodiscard]] static double value_of_stop(const DrawingObject& rr) {
        return drawing_property_model().values(rr).at("geometry.stop_price").number();
    }
    [[nodiscard]] static std::size_t history_size() { return drawing_command_dispatcher().undo_stack().size(); }

    DrawingTemplateStore store;
    int changes = 0;
    std::vector<QString> warnings;
};

TEST(DrawingPropertiesDialogText, LabelsAndFallbackNamesAreTitleCased) {
    EXPECT_EQ(property_label("appearance.line_color"), "Line Color");
    EXPECT_EQ(property_label("geometry.time"), "Time");
    EXPECT_EQ(property_label("visibility.locked"), "Locked");
    EXPECT_EQ(property_label("labels.show_RR_ratio"), "Show Rr Ratio");
    EXPECT_EQ(property_label("enabled_levels"), "Enabled Levels");
    EXPECT_EQ(fallback_drawing_name("annotation.vertical_line"), "Vertical Line");
    EXPECT_EQ(fallback_drawing_name(""), "Drawing");
}

TEST_F(DrawingPropertiesDialogTest, VerticalLineGetsItsPagesEditorsAndTitle) {
    auto line = std::make_shared<VerticalLine>(12.0);
    auto dialog = open(line, vertical_line_property_framework());
    EXPECT_EQ(dialog->windowTitle(), "Vertical Line Properties");
    EXPECT_EQ(dialog->objectName(), "drawingPropertiesDialog");
    std::vector<QString> pages;
    for (int i = 0; i < dialog->navigation()->count(); ++i) {
        pages.push_back(dialog->navigation()->item(i)->text());
    }
    EXPECT_EQ(pages, (std::vector<QString>{"Appearance", "Coordinates", "General", "Templates"}));
    EXPECT_EQ(dialog->pages()->count(), 4);
    EXPECT_EQ(dialog->pages()->currentIndex(), 0);
    dialog->navigation()->setCurrentRow(2);
    EXPECT_EQ(dialog->pages()->currentIndex(), 2);

    std::vector<std::string> keys;
    for (const auto& [key, editor] : dialog->editors()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"metadata.name", "appearance.line_color", "appearance.line_width",
                                              "appearance.line_style", "appearance.overall_opacity", "geometry.time",
                                              "visibility.visible", "visibility.locked"}));
    EXPECT_NE(qobject_cast<QLineEdit*>(dialog->editor("metadata.name")), nullptr);
    EXPECT_NE(qobject_cast<PropertyColorButton*>(dialog->editor("appearance.line_color")), nullptr);
    auto* width = qobject_cast<WidthPresetComboBox*>(dialog->editor("appearance.line_width"));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->findText("10"), -1);  // the tool's maximum is 8
    EXPECT_NE(qobject_cast<LineStyleComboBox*>(dialog->editor("appearance.line_style")), nullptr);
    EXPECT_NE(qobject_cast<OpacityControl*>(dialog->editor("appearance.overall_opacity")), nullptr);
    auto* time = qobject_cast<QDoubleSpinBox*>(dialog->editor("geometry.time"));
    ASSERT_NE(time, nullptr);
    EXPECT_DOUBLE_EQ(time->value(), 12.0);
    EXPECT_EQ(time->decimals(), 5);
    EXPECT_NE(qobject_cast<QCheckBox*>(dialog->editor("visibility.locked")), nullptr);
    EXPECT_EQ(dialog->editor("visibility.locked")->accessibleName(), "Locked");

    DrawingMetadata named = line->metadata();
    named.name = "Session open";
    line->set_metadata(named);
    EXPECT_EQ(open(line, vertical_line_property_framework())->windowTitle(), "Session open Properties");
    named.name.clear();
    line->set_metadata(named);
    EXPECT_EQ(open(line, vertical_line_property_framework())->windowTitle(), "Vertical Line Properties");
}

TEST_F(DrawingPropertiesDialogTest, OnlyChangedFieldsAreSentAndOnlyOnce) {
    auto line = std::make_shared<VerticalLine>(12.0);
    auto dialog = open(line, vertical_line_property_framework());
    const std::size_t before = history_size();
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);

    dialog->accept();  // OK without edits
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(history_size(), before);
    EXPECT_EQ(changes, 0);

    auto* time = qobject_cast<QDoubleSpinBox*>(dialog->editor("geometry.time"));
    time->setValue(20.0);
    time->setValue(12.0);  // set back before Apply: nothing pending
    EXPECT_TRUE(dialog->draft().empty());

    time->setValue(15.0);
    auto* locked = qobject_cast<QCheckBox*>(dialog->editor("visibility.locked"));
    locked->setChecked(true);
    const PropertyValues pending = dialog->draft();
    EXPECT_EQ(pending.keys(), (std::vector<std::string>{"geometry.time", "visibility.locked"}));
    EXPECT_TRUE(dialog->apply());
    EXPECT_DOUBLE_EQ(line->time(), 15.0);
    EXPECT_TRUE(line->locked);
    EXPECT_EQ(history_size(), before + 1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(dialog->apply());  // a second Apply with no edit sends nothing
    EXPECT_EQ(history_size(), before + 1);
    EXPECT_EQ(changes, 1);

    // Cancel keeps what Apply did; one undo reverts it.
    dialog->reject();
    EXPECT_DOUBLE_EQ(line->time(), 15.0);
    ASSERT_TRUE(drawing_command_dispatcher().undo());
    EXPECT_DOUBLE_EQ(line->time(), 12.0);
    EXPECT_FALSE(line->locked);
}

TEST_F(DrawingPropertiesDialogTest, InvalidDraftWarnsAndKeepsTheDialogOpen) {
    std::shared_ptr<RRTool> rr = std::make_shared<LongPositionTool>(1.10000, 1.09500, 1.11000, 10, 20);
    auto dialog = open(rr, rr_property_framework());
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    const std::size_t before = history_size();
    auto* stop = qobject_cast<QDoubleSpinBox*>(dialog->editor("geometry.stop_price"));
    ASSERT_NE(stop, nullptr);
    EXPECT_DOUBLE_EQ(stop->singleStep(), 0.0001);
    stop->setValue(1.10500);
    dialog->accept();
    EXPECT_EQ(accepted.count(), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith("Invalid properties|Please correct:\n"));
    EXPECT_TRUE(warnings[0].split('\n').contains("• geometry: Long RR Stop must be below Entry")) << warnings[0].toStdString();
    EXPECT_DOUBLE_EQ(value_of_stop(*rr), 1.09500);
    EXPECT_DOUBLE_EQ(stop->value(), 1.10500);  // kept for correction
    EXPECT_EQ(history_size(), before);
    EXPECT_EQ(changes, 0);

    stop->setValue(1.09000);
    dialog->accept();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_DOUBLE_EQ(value_of_stop(*rr), 1.09000);
}

TEST_F(DrawingPropertiesDialogTest, TemplatesAreListedWithTheDefaultMarkedAndManaged) {
    auto line = std::make_shared<VerticalLine>(12.0);
    const DrawingTemplate thin = store.save("Thin", VERTICAL_LINE_TYPE_ID, {{"appearance.line_width", 1.0}});
    const DrawingTemplate bold =
        store.save("Bold", VERTICAL_LINE_TYPE_ID, {{"appearance.line_width", 6.0}, {"appearance.line_color", "#FF0000"}},
                   true);
    store.save("Other tool", "annotation.trend_line", {{"appearance.line_width", 3.0}});
    auto dialog = open(line, vertical_line_property_framework());
    QComboBox* combo = dialog->template_combo();
    EXPECT_EQ(combo_texts(combo), (std::vector<QString>{"No template", "Thin", "Bold • Default"}));
    EXPECT_EQ(combo->accessibleName(), "Drawing template");

    // "No template" selected: every action does nothing.
    const std::size_t before = history_size();
    dialog->apply_template();
    dialog->delete_template();
    dialog->default_template();
    EXPECT_EQ(store.list_for(VERTICAL_LINE_TYPE_ID).size(), 2u);
    EXPECT_EQ(history_size(), before);

    // Apply template: the look changes, the pages keep their values, OK sends nothing more.
    combo->setCurrentIndex(2);
    dialog->apply_template();
    EXPECT_EQ(history_size(), before + 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(drawing_property_model().values(*line).at("appearance.line_color").as_text(), "#FF0000");
    EXPECT_EQ(qobject_cast<PropertyColorButton*>(dialog->editor("appearance.line_color"))->color(), "#FFD700");
    EXPECT_TRUE(dialog->draft().empty());
    dialog->accept();
    EXPECT_EQ(history_size(), before + 1);
    EXPECT_EQ(drawing_property_model().values(*line).at("appearance.line_color").as_text(), "#FF0000");

    // Set default moves the mark; the selection is kept across the reload.
    combo->setCurrentIndex(1);
    dialog->default_template();
    EXPECT_EQ(combo_texts(combo), (std::vector<QString>{"No template", "Thin • Default", "Bold"}));
    EXPECT_EQ(combo->currentData().toString().toStdString(), thin.template_id);

    // Delete returns the combo to "No template".
    dialog->delete_template();
    EXPECT_EQ(combo_texts(combo), (std::vector<QString>{"No template", "Bold"}));
    EXPECT_EQ(combo->currentIndex(), 0);

    // Update replaces the values with the drawing's current template values.
    combo->setCurrentIndex(1);
    dialog->update_template();
    EXPECT_EQ(store.get(bold.template_id).values.at("appearance.line_color").as_text(), "#FF0000");
    EXPECT_DOUBLE_EQ(store.get(bold.template_id).values.at("appearance.line_width").number(), 6.0);
}

TEST_F(DrawingPropertiesDialogTest, SaveTemplateTakesTheAppliedStateAndIgnoresBlankNames) {
    auto line = std::make_shared<VerticalLine>(12.0);
    auto dialog = open(line, vertical_line_property_framework());
    std::optional<QString> answer = QString("   ");
    dialog->template_name_prompt = [&answer](QWidget*) { return answer; };
    dialog->save_template();
    answer.reset();  // cancelled
    dialog->save_template();
    EXPECT_TRUE(store.list_for(VERTICAL_LINE_TYPE_ID).empty());

    // An editor change not yet applied is not part of the template.
    qobject_cast<PropertyColorButton*>(dialog->editor("appearance.line_color"))->set_color("#00FF00");
    answer = QString("Gold");
    dialog->save_template();
    const auto saved = store.list_for(VERTICAL_LINE_TYPE_ID);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Gold");
    EXPECT_EQ(saved[0].values.at("appearance.line_color").as_text(), "#FFD700");
    EXPECT_FALSE(saved[0].values.contains("geometry.time"));
    EXPECT_EQ(combo_texts(dialog->template_combo()), (std::vector<QString>{"No template", "Gold"}));
}

}  // namespace
}  // namespace tav::drawing
