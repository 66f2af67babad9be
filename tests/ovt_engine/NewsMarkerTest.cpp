// News markers: the tooltip text, the layer's lines, publication by equality
// and the hover tooltip, which must show outside text literally.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolTip>

#include "ChartWidgetFixture.hpp"
#include "ovt_engine/news_markers/NewsMarker.hpp"
#include "ovt_engine/renderers/NewsMarkerRenderer.hpp"
#include "ovt_engine/widgets/NewsTooltip.hpp"

namespace tav::ovt_engine::test {
namespace {

using namespace std::chrono;

core::UtcTime at_1330_on_8_march_2024() {
    return core::UtcTime{sys_days{year{2024} / March / 8} + hours{13} + minutes{30}};
}

NewsMarker payrolls(double logical_index = 20.0) {
    NewsMarker marker;
    marker.logical_index = logical_index;
    marker.timestamp_utc = at_1330_on_8_march_2024();
    marker.currency = "USD";
    marker.title = "Non-Farm Payrolls";
    marker.impact = "HIGH";
    marker.source = "DOZA";
    return marker;
}

TEST(NewsMarkerTooltipTest, ThreeLinesWithoutFiguresInUtc) {
    EXPECT_EQ(payrolls().tooltip_for("UTC"),
              "USD Non-Farm Payrolls (High)\nTime: 2024-03-08 13:30 (UTC)\nSource: DOZA");
}

TEST(NewsMarkerTooltipTest, FiguresInOrderAndTheZoneOfTheReplay) {
    NewsMarker marker = payrolls();
    marker.impact = "NON_ECONOMIC";
    marker.forecast = "200K";
    marker.previous = "180K";
    marker.actual = "275K";
    marker.source.clear();
    // Athens is two hours ahead of UTC in early March.
    EXPECT_EQ(marker.tooltip_for("Europe/Athens"),
              "USD Non-Farm Payrolls (Non_Economic)\nTime: 2024-03-08 15:30 (Europe/Athens)\n"
              "Forecast: 200K\nPrevious: 180K\nActual: 275K");
}

TEST(NewsMarkerTooltipTest, UnknownZoneConvertsAsUtcAndKeepsItsName) {
    EXPECT_EQ(payrolls().tooltip_for("Mars/Olympus"),
              "USD Non-Farm Payrolls (High)\nTime: 2024-03-08 13:30 (Mars/Olympus)\nSource: DOZA");
}

TEST(NewsMarkerTooltipTest, ImpactRunsOfLettersAreCapitalised) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"HIGH", "High"},   {"NON_ECONOMIC", "Non_Economic"}, {"unknown", "Unknown"},
        {"mEdIuM", "Medium"}, {"", ""},                        {"A1B", "A1B"},
    };
    for (const auto& [impact, shown] : cases) {
        EXPECT_EQ(capitalised_impact(impact), shown) << impact;
    }
}

TEST(NewsMarkerHoverTest, NearestMarkerWithinFivePixels) {
    const NewsMarkerList markers{payrolls(10.0), payrolls(20.0), payrolls(20.0), payrolls(40.0)};
    const NewsMarkerWindow window = news_marker_window(5.0, 50.0);
    // One pixel per logical unit keeps the distances exact.
    const auto screen_x = [](double logical) { return logical; };
    EXPECT_EQ(hovered_news_marker(markers, window, 25.0, screen_x), 1U);   // 5.0 px: shown
    EXPECT_EQ(hovered_news_marker(markers, window, 25.1, screen_x), std::nullopt);
    EXPECT_EQ(hovered_news_marker(markers, window, 14.9, screen_x), 0U);
    EXPECT_EQ(hovered_news_marker(markers, window, 20.0, screen_x), 1U);  // a tie: the first in the list
    EXPECT_EQ(hovered_news_marker(NewsMarkerList{}, window, 20.0, screen_x), std::nullopt);
    // Markers outside the window are not hovered, even under the pointer.
    EXPECT_EQ(hovered_news_marker(NewsMarkerList{payrolls(3.5)}, window, 3.5, screen_x), std::nullopt);
    EXPECT_EQ(hovered_news_marker(NewsMarkerList{payrolls(4.0)}, window, 4.0, screen_x), 0U);
}

TEST(NewsMarkerColorTest, ImpactColoursAndAlpha) {
    struct Case {
        std::string impact;
        bool active;
        QColor expected;
    };
    const std::vector<Case> cases{
        {"HIGH", true, QColor(0xFF, 0x4D, 0x4F, 230)},   {"HIGH", false, QColor(0xFF, 0x4D, 0x4F, 145)},
        {"high", false, QColor(0xFF, 0x4D, 0x4F, 145)},  {"MEDIUM", false, QColor(0xF5, 0xA6, 0x23, 145)},
        {"LOW", false, QColor(0xFA, 0xCC, 0x15, 145)},   {"HOLIDAY", true, QColor(0xA8, 0x55, 0xF7, 230)},
        {"NON_ECONOMIC", false, QColor(0x7A, 0x84, 0x94, 145)},
        {"UNKNOWN", false, QColor(0x8A, 0x94, 0xA6, 145)}, {"surprise", true, QColor(0x8A, 0x94, 0xA6, 230)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(news_marker_color(c.impact, c.active), c.expected) << c.impact;
    }
}

//! The news layer alone on a transparent image: spacing 10 px from logical 10.
class NewsLayerTest : public ::testing::Test {
protected:
    NewsLayerTest() {
        camera.visible_start = 10.0;
        camera.visible_end = 60.0;
        camera.candle_spacing = 10.0;
        viewport.width = 600;
        viewport.height = 300;
        image.fill(Qt::transparent);
    }

    void render(const NewsMarkerList& markers) {
        QPainter painter(&image);
        const CoordinateMapper mapper(camera, viewport);
        FrameContext context;
        context.painter = &painter;
        context.camera = &camera;
        context.viewport = &viewport;
        context.mapper = &mapper;
        context.news_markers = &markers;
        NewsMarkerRenderer().render(context);
    }

    //! The first painted pixel of a column inside the plot.
    [[nodiscard]] std::optional<QColor> column_colour(int x) const {
        for (int y = viewport.plot_top(); y <= viewport.plot_bottom(); ++y) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() != 0) {
                return colour;
            }
        }
        return std::nullopt;
    }

    Camera camera;
    Viewport viewport;
    QImage image{600, 300, QImage::Format_ARGB32};
};

TEST_F(NewsLayerTest, WindowReachesOneUnitBeyondTheVisibleRange) {
    const NewsMarker inside = payrolls(9.0);   // visible start - 1
    const NewsMarker beyond = payrolls(8.5);   // visible start - 1.5
    const NewsMarker visible = payrolls(15.0);
    // A pan offset brings the window's edge onto the image without moving the window:
    // logical 9 lands at x 20, 8.5 at x 15 and 15 at x 80.
    camera.pixel_offset_x = 30.0;
    render({inside, beyond, visible});
    EXPECT_TRUE(column_colour(20).has_value());
    EXPECT_FALSE(column_colour(15).has_value());
    EXPECT_TRUE(column_colour(80).has_value());
}

TEST_F(NewsLayerTest, ColourByImpactAndActivity) {
    NewsMarker active_high = payrolls(20.0);  // x 100
    active_high.active = true;
    NewsMarker inactive_high = payrolls(30.0);  // x 200
    NewsMarker unknown = payrolls(40.0);        // x 300
    unknown.impact = "UNKNOWN";
    render({active_high, inactive_high, unknown});
    const auto near = [](const std::optional<QColor>& got, QColor want) {
        return got && std::abs(got->red() - want.red()) <= 1 && std::abs(got->green() - want.green()) <= 1 &&
               std::abs(got->blue() - want.blue()) <= 1 && std::abs(got->alpha() - want.alpha()) <= 1;
    };
    EXPECT_TRUE(near(column_colour(100), QColor(0xFF, 0x4D, 0x4F, 230)));
    EXPECT_TRUE(near(column_colour(200), QColor(0xFF, 0x4D, 0x4F, 145)));
    EXPECT_TRUE(near(column_colour(300), QColor(0x8A, 0x94, 0xA6, 145)));
    EXPECT_FALSE(column_colour(101).has_value());  // one pixel wide
    // Dashed: the column has gaps between top and bottom.
    int lit = 0;
    for (int y = viewport.plot_top(); y < viewport.plot_bottom(); ++y) {
        lit += image.pixelColor(100, y).alpha() != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, viewport.plot_height());
}

TEST_F(NewsLayerTest, EventsOfOneCandleShareALineOfTheWeightiestImpact) {
    NewsMarker claims = payrolls(20.0);  // x 100
    claims.title = "Unemployment Claims";
    NewsMarker philly = payrolls(20.0);
    philly.title = "Philly Fed Manufacturing Index";
    philly.impact = "MEDIUM";
    NewsMarker low = payrolls(30.0);  // x 200
    low.impact = "LOW";
    NewsMarker holiday = payrolls(30.0);
    holiday.impact = "HOLIDAY";
    // Whichever comes first in the list, the line is the high (and the low) impact's colour, unblended.
    for (const NewsMarkerList& markers : {NewsMarkerList{philly, claims, holiday, low}, NewsMarkerList{claims, philly, low, holiday}}) {
        image.fill(Qt::transparent);
        render(markers);
        const auto is = [](const std::optional<QColor>& got, QColor want) {
            return got && std::abs(got->red() - want.red()) <= 1 && std::abs(got->green() - want.green()) <= 1 &&
                   std::abs(got->blue() - want.blue()) <= 1 && std::abs(got->alpha() - want.alpha()) <= 1;
        };
        EXPECT_TRUE(is(column_colour(100), news_marker_color("HIGH", false)));
        EXPECT_TRUE(is(column_colour(200), news_marker_color("LOW", false)));
    }
    // The line's tooltip names every event on it, the weightiest first.
    const NewsMarkerList markers = {philly, low, claims};
    const std::string text = news_line_tooltip(markers, 0, "UTC");
    EXPECT_EQ(text, claims.tooltip_for("UTC") + "\n\n" + philly.tooltip_for("UTC"));
    EXPECT_EQ(news_line_tooltip(markers, 1, "UTC"), low.tooltip_for("UTC"));
}

TEST(NewsTooltipMarkupTest, OutsideTextIsShownLiterally) {
    const std::vector<std::string> texts{
        "USD <b>Payrolls</b> (High)\nTime: 2024-03-08 13:30 (UTC)",
        "EUR <img src='file:///etc/passwd'> & <a href='x'>rates</a> (Low)\nSource: DOZA",
        "GBP \"quoted\" 'single' &amp; tabs\tand  spaces",
    };
    for (const std::string& text : texts) {
        const QString markup = news_tooltip_markup(text);
        // Rich text, so the tooltip renders the escaped form instead of guessing.
        EXPECT_TRUE(Qt::mightBeRichText(markup));
        QTextDocument document;
        document.setHtml(markup);
        EXPECT_EQ(document.toPlainText().toStdString(), text);
        // Nothing of the text became formatting: no image, no anchor, no bold run.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                EXPECT_FALSE(format.isImageFormat()) << text;
                EXPECT_FALSE(format.isAnchor()) << text;
                EXPECT_NE(format.fontWeight(), QFont::Bold) << text;
            }
        }
    }
}

class NewsWidgetTest : public ChartWidgetFixture {
protected:
    void SetUp() override {
        ChartWidgetFixture::SetUp();
        widget->load_synthetic_candles(300);
        QApplication::processEvents();
    }
    [[nodiscard]] std::int64_t update_requests() const {
        const auto metrics = widget->publication_metrics();
        return metrics.immediate_update_requests + metrics.scheduler_update_requests +
               metrics.suppressed_update_requests;
    }
    [[nodiscard]] double marker_x(double logical) { return widget->coordinate_mapper().logical_to_screen_x(logical); }
    [[nodiscard]] double visible_candle() const {
        return std::floor((widget->camera.visible_start + widget->camera.visible_end) / 2.0);
    }
};

TEST_F(NewsWidgetTest, EqualListsAreIgnoredAndChangesRepaintOnce) {
    const NewsMarkerList markers{payrolls(visible_candle())};
    std::int64_t before = update_requests();
    widget->set_news_markers(markers);
    EXPECT_EQ(update_requests(), before + 1);
    EXPECT_EQ(widget->news_markers(), markers);
    QApplication::processEvents();

    before = update_requests();
    widget->set_news_markers(markers);  // the publisher's unchanged republication
    EXPECT_EQ(update_requests(), before);
    EXPECT_FALSE(has_any(widget->scheduler().dirty_flags() | widget->scheduler().pending_paint_flags(),
                         DirtyFlag::NEWS));

    widget->set_news_markers({});
    EXPECT_EQ(update_requests(), before + 1);
    EXPECT_TRUE(widget->news_markers().empty());
    QApplication::processEvents();
    widget->set_news_markers({});
    EXPECT_EQ(update_requests(), before + 1);
}

TEST_F(NewsWidgetTest, HoverShowsThePlainTooltipNearALine) {
    const double logical = visible_candle();
    NewsMarker marker = payrolls(logical);
    marker.title = "<img src='x.png'><b>Payrolls</b>";
    widget->set_news_markers({marker});
    QApplication::processEvents();
    const double x = marker_x(logical);
    const double y = widget->viewport_state.plot_top() + 40.0;

    move_to(QPointF(x + 2.0, y));
    ASSERT_TRUE(widget->shown_news_tooltip().has_value());
    EXPECT_EQ(*widget->shown_news_tooltip(), marker.tooltip_for("UTC"));
    // What Qt was given is the escaped form, never the feed's markup.
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), news_tooltip_markup(marker.tooltip_for("UTC")));
    EXPECT_FALSE(QToolTip::text().contains(QStringLiteral("<img")));

    move_to(QPointF(x + 30.0, y));  // far from the line
    EXPECT_FALSE(widget->shown_news_tooltip().has_value());

    move_to(QPointF(x, y));
    ASSERT_TRUE(widget->shown_news_tooltip().has_value());
    // Below the price plot (the time-axis strip) the tooltip goes away.
    move_to(QPointF(x, widget->viewport_state.plot_bottom() + 5.0));
    EXPECT_FALSE(widget->shown_news_tooltip().has_value());

    move_to(QPointF(x, y));
    widget->set_news_markers({});
    move_to(QPointF(x, y));
    EXPECT_FALSE(widget->shown_news_tooltip().has_value());
}

}  // namespace
}  // namespace tav::ovt_engine::test
