// Tests of the trend line: validation, interactive edits, regions and the
// serialised form, including clamping of damaged appearance values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::drawing {
namespace {

using core::Json;

std::string trend_line_test_message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(TrendLine, ValidatesGeometry) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        TrendlineGeometry g;
        const char* message;
    } cases[] = {
        {{nan, 1, 2, 3}, "Trendline geometry values must be finite"},
        {{0, inf, 2, 3}, "Trendline geometry values must be finite"},
        {{1, 2, 1, 2}, "Trendline anchors must not be identical"},
        {{1, 2, 1, 5}, ""},  // vertical
        {{1, 2, 4, 2}, ""},  // horizontal
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trend_line_test_message_of([&] { TrendLine line(c.g); }), c.message);
    }
    TrendLine vertical(1, 2, 1, 5);
    EXPECT_EQ(vertical.bounds(), (DrawingBounds{1, 1, 2, 5}));

    TrendLine line(0, 1, 3, 1);
    EXPECT_EQ(trend_line_test_message_of([&] { line.set_x1(3); }), "Trendline anchors must not be identical");
    EXPECT_EQ(line.geometry(), (TrendlineGeometry{0, 1, 3, 1}));
}

TEST(TrendLine, InteractiveEditsRespectLockAndRenewUpdatedAt) {
    TrendLine line(0, 1, 2, 3);
    DrawingMetadata stale = line.metadata();
    stale.updated_at = "2000-01-01T00:00:00.000000+00:00";
    line.set_metadata(stale);

    EXPECT_FALSE(line.move_by(0, 0));
    EXPECT_EQ(line.metadata().updated_at, stale.updated_at);
    EXPECT_FALSE(line.resize("end_anchor", 0, 1));
    EXPECT_EQ(line.geometry(), (TrendlineGeometry{0, 1, 2, 3}));
    EXPECT_EQ(trend_line_test_message_of([&] { line.resize("middle", 1, 1); }), "unknown Trendline handle: middle");

    EXPECT_TRUE(line.resize("point_b", 5, 6));
    EXPECT_EQ(line.geometry(), (TrendlineGeometry{0, 1, 5, 6}));
    EXPECT_NE(line.metadata().updated_at, stale.updated_at);

    line.locked = true;
    EXPECT_FALSE(line.move_by(1, 1));
    EXPECT_FALSE(line.resize("start_anchor", 9, 9));
    line.restore_geometry({7, 7, 8, 8});
    EXPECT_EQ(line.geometry(), (TrendlineGeometry{7, 7, 8, 8}));
}

TEST(TrendLine, RegionsAndRenderModel) {
    TrendLine line(1, 2, 3, 4);
    auto regions = line.hit_regions();
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].id, "start_anchor");
    EXPECT_EQ(regions[0].point, (ChartPoint{1, 2}));
    EXPECT_EQ(regions[1].id, "end_anchor");
    EXPECT_EQ(regions[1].priority, 1);
    EXPECT_EQ(regions[2].id, "line");
    EXPECT_EQ(regions[2].kind, "segment");
    EXPECT_EQ(regions[2].priority, 5);
    EXPECT_EQ(regions[2].end, (ChartPoint{3, 4}));
    EXPECT_EQ(core::dump_json(line.render_model()),
              R"({"kind": "line", "start": [1.0, 2.0], "end": [3.0, 4.0], "appearance": )"
              R"({"line_color": "#4FC3F7", "line_width": 2.0, "line_style": "solid", "overall_opacity": 1.0}})");
}

TEST(TrendLine, SerialisedFormHasTheEnvelopeKeysInOrder) {
    DrawingObjectOptions options;
    options.object_id = "id-1";
    options.metadata = DrawingMetadata{"My line", "", {"t"}, "2024-01-02T03:04:05.000006+00:00",
                                       "2024-01-02T03:04:05.000006+00:00"};
    options.extension_data = Json{{"_time_price_anchors", Json::object()}};
    TrendLine line(1, 2, 3, 4, options);
    EXPECT_EQ(core::dump_json(line.to_dict()),
              R"({"type_id": "annotation.trend_line", "object_version": 2, "object_id": "id-1", )"
              R"("geometry": {"start_time": 1.0, "start_price": 2.0, "end_time": 3.0, "end_price": 4.0}, )"
              R"("appearance": {"line_color": "#4FC3F7", "line_width": 2.0, "line_style": "solid", )"
              R"("overall_opacity": 1.0}, "metadata": {"name": "My line", "description": "", "tags": ["t"], )"
              R"("created_at": "2024-01-02T03:04:05.000006+00:00", "updated_at": )"
              R"("2024-01-02T03:04:05.000006+00:00"}, "visibility": {"visible": true, "locked": false, )"
              R"("timeframe_visibility": [], "symbol_scope": ""}, "extensions": {"_time_price_anchors": {}}})");

    const Json before = line.to_dict();
    line.set_property_override("appearance.line_width", 3.0);
    const Json after = line.to_dict();
    EXPECT_FALSE(before["extensions"].contains("_property_overrides"));
    EXPECT_EQ(after["extensions"].back(), (Json{{"appearance.line_width", 3.0}}));
    EXPECT_EQ(std::prev(after["extensions"].end()).key(), "_property_overrides");
}

TEST(TrendLine, RoundTripsAndRestoresInPlace) {
    DrawingObjectOptions options;
    options.locked = true;
    options.timeframe_visibility = {"M1", "H1"};
    options.symbol_scope = "EURUSD";
    options.property_overrides = Json{{"appearance.line_color", "#FFFFFF"}};
    TrendlineAppearance appearance;
    appearance.line_style = "dash";
    appearance.line_width = 3.5;
    TrendLine line(1.5, 2.25, 3, 4, options, appearance);

    auto copy = TrendLine::from_dict(line.to_dict());
    EXPECT_EQ(copy->to_dict(), line.to_dict());
    EXPECT_EQ(copy->object_id(), line.object_id());

    TrendLine other(9, 9, 10, 10);
    const std::string own_id = other.object_id();
    other.restore_from_dict(line.to_dict());
    EXPECT_EQ(other.object_id(), own_id);
    EXPECT_EQ(other.geometry(), line.geometry());
    EXPECT_EQ(other.metadata(), line.metadata());
    EXPECT_TRUE(other.locked);

    Json refused = line.to_dict();
    refused["geometry"]["end_time"] = 1.5;
    refused["geometry"]["end_price"] = 2.25;
    EXPECT_THROW(other.restore_from_dict(refused), ValueError);
    EXPECT_EQ(other.geometry(), line.geometry());
}

TEST(TrendLine, FromDictRefusalsAndTolerances) {
    TrendLine line(1, 2, 3, 4);
    Json no_type = line.to_dict();
    no_type.erase("type_id");
    EXPECT_EQ(trend_line_test_message_of([&] { static_cast<void>(TrendLine::from_dict(no_type)); }), "payload is not a Trendline V2 drawing");

    Json no_key = line.to_dict();
    no_key["geometry"].erase("end_price");
    EXPECT_THROW(static_cast<void>(TrendLine::from_dict(no_key)), LookupError);
    EXPECT_EQ(trend_line_test_message_of([&] { static_cast<void>(TrendLine::from_dict(no_key)); }), "end_price");

    Json extra = line.to_dict();
    extra["geometry"]["start_anchor_flag"] = true;
    EXPECT_EQ(TrendLine::from_dict(extra)->geometry(), line.geometry());

    Json bad_field = line.to_dict();
    bad_field["appearance"]["glow"] = 1;
    EXPECT_THROW(static_cast<void>(TrendLine::from_dict(bad_field)), ValueError);

    const Json minimal = Json{{"type_id", "annotation.trend_line"},
                              {"geometry", {{"start_time", 0}, {"start_price", 1}, {"end_time", 2}, {"end_price", 3}}}};
    auto built = TrendLine::from_dict(minimal);
    EXPECT_EQ(built->object_id().size(), 36u);
    EXPECT_EQ(built->metadata().name, "Trendline");
    EXPECT_FALSE(built->metadata().created_at.empty());
    EXPECT_TRUE(built->visible);
}

TEST(TrendLine, DamagedAppearanceNumbersAreClampedOnRead) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width, opacity, expected_width, expected_opacity;
    } cases[] = {
        {1e9, 7.0, 8.0, 1.0},
        {0.0, -3.0, 0.5, 0.0},
        {nan, nan, 2.0, 1.0},
        {std::numeric_limits<double>::infinity(), 0.4, 2.0, 0.4},
        {3.0, 0.5, 3.0, 0.5},
    };
    TrendLine line(1, 2, 3, 4);
    for (const auto& c : cases) {
        Json form = line.to_dict();
        form["appearance"]["line_width"] = c.width;
        form["appearance"]["overall_opacity"] = c.opacity;
        auto read = TrendLine::from_dict(form);
        EXPECT_EQ(read->appearance().line_width, c.expected_width);
        EXPECT_EQ(read->appearance().overall_opacity, c.expected_opacity);
    }
    // A pasted record goes through the same reader (parsed text with NaN).
    auto pasted = TrendLine::from_dict(core::parse_json(
        R"({"type_id": "annotation.trend_line", "geometry": {"start_time": 0, "start_price": 1, "end_time": 2,
            "end_price": 3}, "appearance": {"line_width": NaN}})"));
    EXPECT_EQ(pasted->appearance().line_width, 2.0);
}

}  // namespace
}  // namespace tav::drawing
