// Tests of the drawing editors, icons and colour safety: colour
// normalisation and swatch borders, style-sheet colour filtering, nearest
// width presets, style and opacity boxes, and the colour picker's live
// changes and cancellation.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include "drawing/ui/drawing_ui_controls.hpp"
#include "DrawingUiTestSupport.hpp"

namespace tav::drawing {
namespace {

using test::QtWidgetTest;

class DrawingUiControls : public QtWidgetTest {};

TEST_F(DrawingUiControls, ColorButtonNormalisesAndSignalsOnlyRealChanges) {
    PropertyColorButton button("#4fc3f7");
    EXPECT_EQ(button.color(), "#4FC3F7");
    QSignalSpy spy(&button, &PropertyColorButton::colorChanged);
    button.set_color("#4FC3F7");
    EXPECT_EQ(spy.count(), 0);
    button.set_color("red");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "#FF0000");
    EXPECT_EQ(PropertyColorButton("#80ff0000").color(), "#FF0000");  // alpha dropped
    EXPECT_EQ(PropertyColorButton("not a colour").color(), "#000000");
    EXPECT_EQ(button.toolTip(), "Choose color");
    EXPECT_EQ(button.accessibleName(), "Drawing color");
}

TEST_F(DrawingUiControls, SwatchBorderFollowsLightness) {
    EXPECT_EQ(PropertyColorButton::border_color_for("#101722"), "#FFFFFF");
    EXPECT_EQ(PropertyColorButton::border_color_for("#4FC3F7"), "#596579");
    PropertyColorButton dark("#101722");
    EXPECT_TRUE(dark.styleSheet().contains("background: #101722"));
    EXPECT_TRUE(dark.styleSheet().contains("1px solid #FFFFFF"));
}

// Colour text from a file or template must never reach a style sheet unless
// it is a plain #RRGGBB colour.
TEST_F(DrawingUiControls, OnlyStrictHexColoursReachAStyleSheet) {
    const struct {
        const char* text;
        bool strict;
    } cases[] = {{"#12abEF", true},
                 {"#12ABEF ", false},
                 {"red; background-image:url(evil.png)", false},
                 {"#123456; border: 9px", false},
                 {"#12345", false},
                 {"#1234567", false},
                 {"red", false},
                 {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_strict_hex_color(c.text), c.strict);
        EXPECT_EQ(style_sheet_color(c.text, "#4FC3F7"), c.strict ? QString(c.text) : QString("#4FC3F7"));
    }
    EXPECT_EQ(style_sheet_color("url(x)", "also bad"), "#000000");

    PropertyColorButton injected("red; background-image:url(evil.png)");
    EXPECT_FALSE(injected.styleSheet().contains("url"));
    EXPECT_TRUE(is_strict_hex_color(injected.color()));
}

TEST_F(DrawingUiControls, WidthBoxSelectsNearestPresetAndKeepsTheExactValue) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {{1.5, "1"}, {7, "6"}, {9, "8"}, {12, "10"}, {0.5, "1"}, {2.5, "2"}, {3, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WidthPresetComboBox box(c.value);
        EXPECT_EQ(box.currentText(), c.shown);
        EXPECT_DOUBLE_EQ(box.value(), c.value);
    }
    WidthPresetComboBox box(1.5);
    EXPECT_EQ(box.count(), 8);
    EXPECT_EQ(box.accessibleName(), "Line width");
    QSignalSpy spy(&box, &WidthPresetComboBox::valueChanged);
    box.set_value(4.0);  // programmatic: no signal
    EXPECT_EQ(spy.count(), 0);
    box.setCurrentIndex(box.findText("8"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(box.value(), 8.0);
}

TEST_F(DrawingUiControls, WidthAndStyleListsKeepToWhatTheDescriptorAccepts) {
    EXPECT_EQ(width_presets_within(0.5, 8), (std::vector<double>{1, 2, 3, 4, 5, 6, 8}));
    EXPECT_EQ(width_presets_within(std::nullopt, std::nullopt), WIDTH_PRESETS);
    EXPECT_EQ(width_presets_within(2, 5), (std::vector<double>{2, 3, 4, 5}));
    EXPECT_EQ(width_presets_within(0, 0.5), WIDTH_PRESETS);  // never an empty box
    EXPECT_EQ(line_styles_within({"solid", "dash", "dot"}), (QStringList{"solid", "dash", "dot"}));
    EXPECT_EQ(line_styles_within({}), ALL_LINE_STYLES);

    WidthPresetComboBox limited(12, nullptr, width_presets_within(0.5, 8));
    EXPECT_EQ(limited.findText("10"), -1);
    EXPECT_EQ(limited.currentText(), "8");
}

TEST_F(DrawingUiControls, StyleBoxKeepsSelectionForUnknownStyles) {
    LineStyleComboBox box({"solid", "dash", "dot"}, "dash_dot");
    EXPECT_EQ(box.current_style(), "solid");
    EXPECT_EQ(box.itemText(0), "");
    EXPECT_EQ(box.accessibleName(), "Line style");
    QSignalSpy spy(&box, &LineStyleComboBox::styleChanged);
    box.set_current_style("dot");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "dot");
    box.set_current_style("zigzag");
    EXPECT_EQ(box.current_style(), "dot");
    EXPECT_EQ(LineStyleComboBox({"solid", "dash"}, "dash").current_style(), "dash");
}

TEST_F(DrawingUiControls, OpacityControlRoundsHalfToEvenAndLabelsPercent) {
    OpacityControl zero(0);
    EXPECT_EQ(zero.label()->text(), "0%");
    EXPECT_DOUBLE_EQ(zero.value(), 0.0);
    QSignalSpy spy(&zero, &OpacityControl::valueChanged);
    zero.set_value(1.7);
    EXPECT_EQ(zero.slider()->value(), 100);
    EXPECT_EQ(zero.label()->text(), "100%");
    zero.set_value(0.125);
    EXPECT_EQ(zero.slider()->value(), 12);
    zero.set_value(0.375);
    EXPECT_EQ(zero.slider()->value(), 38);
    zero.set_value(-3);
    EXPECT_EQ(zero.slider()->value(), 0);
    ASSERT_EQ(spy.count(), 4);
    EXPECT_DOUBLE_EQ(spy.at(1).at(0).toDouble(), 0.12);
    EXPECT_EQ(OpacityControl(0.4).label()->text(), "40%");
}

TEST_F(DrawingUiControls, IconsArePaintedAndUnknownActionsGetThreeDots) {
    const QImage more = action_icon("more").pixmap(18, 18).toImage();
    EXPECT_EQ(action_icon("something else").pixmap(18, 18).toImage(), more);
    EXPECT_NE(action_icon("lock").pixmap(18, 18).toImage(), more);
    EXPECT_NE(line_style_icon("dash").pixmap(34, 18).toImage(), line_style_icon("solid").pixmap(34, 18).toImage());
    EXPECT_EQ(line_style_icon("dashdot").pixmap(34, 18).toImage(),
              line_style_icon("dash_dot").pixmap(34, 18).toImage());
    EXPECT_EQ(line_style_icon("wavy").pixmap(34, 18).toImage(), line_style_icon("solid").pixmap(34, 18).toImage());

    std::unique_ptr<QToolButton> button(action_button("delete", "Delete drawing"));
    EXPECT_EQ(button->objectName(), "drawingAction");
    EXPECT_EQ(button->accessibleName(), "Delete drawing");
    EXPECT_EQ(button->size(), QSize(30, 28));
}

// The picker reports each colour the user moves to; a cancelled picker sets
// the starting colour again.
TEST_F(DrawingUiControls, CancelledPickerRestoresTheStartingColour) {
    PropertyColorButton button("#4FC3F7");
    QSignalSpy spy(&button, &PropertyColorButton::colorChanged);
    QString title;
    QTimer::singleShot(0, [&title] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->setCurrentColor(QColor("#FF0000"));
        dialog->reject();
    });
    button.open_picker();
    EXPECT_EQ(title, "Drawing color");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "#FF0000");
    EXPECT_EQ(spy.at(1).at(0).toString(), "#4FC3F7");
    EXPECT_EQ(button.color(), "#4FC3F7");

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor("#00FF00"));
        dialog->accept();
    });
    button.open_picker();
    EXPECT_EQ(button.color(), "#00FF00");
}

}  // namespace
}  // namespace tav::drawing
