// tests/indicators/MovingAverageTest.cpp
//
// SMA, WMA and VWMA: hand-checked values, names and settings, the memo's
// identity rules, and tail updates against full calculations.
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "CandleTables.hpp"
#include "core/Errors.hpp"
#include "indicators/SMAIndicator.hpp"
#include "indicators/VWMAIndicator.hpp"
#include "indicators/WMAIndicator.hpp"

namespace tav::indicators {
namespace {

using core::Json;
using testing::Bar;
using testing::NaN;

using Factory = std::function<std::unique_ptr<MovingAverageIndicator>(Json)>;

template <typename Indicator>
Factory factory() {
    return [](Json settings) { return std::make_unique<Indicator>(std::move(settings)); };
}

core::CandleSeries with_volume(core::CandleSeries table, std::vector<double> volume) {
    table.set_volume_column(std::move(volume));
    return table;
}

SeriesHandle series_of(const IndicatorResult& result) { return std::get<SeriesHandle>(result); }

TEST(MovingAverageTest, ClassAttributesNamesAndSeededSettings) {
    struct Case {
        Factory make;
        const char* type;
        const char* color;
        const char* default_name;
    };
    const std::vector<Case> cases{
        {factory<SMAIndicator>(), "SMA", "#22C55E", "SMA (20, close)"},
        {factory<WMAIndicator>(), "WMA", "#A78BFA", "WMA (20, close)"},
        {factory<VWMAIndicator>(), "VWMA", "#F97316", "VWMA (20, close)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto indicator = c.make(Json::object());
        EXPECT_EQ(indicator->indicator_type(), c.type);
        EXPECT_EQ(indicator->name(), c.type);
        EXPECT_EQ(indicator->pane_type(), "overlay");
        EXPECT_EQ(indicator->color(), c.color);
        EXPECT_EQ(indicator->display_name(), c.default_name);
        EXPECT_EQ(indicator->settings(),
                  (Json{{"price_source", "close"}, {"period", 20}, {"color", c.color}, {"width", 2}, {"style", "solid"}}));
        // The source travels inside the stored settings and comes back from them.
        const auto restored = BaseIndicator::from_config<SMAIndicator>(
            c.make(Json{{"price_source", "ohlc4"}, {"period", 7}})->to_config());
        EXPECT_EQ(restored->display_name(), "SMA (7, ohlc4)");
    }
    const std::vector<std::pair<Json, const char*>> names{
        {{{"price_source", "HLC3"}}, "SMA (20, hlc3)"},
        {{{"price_source", "typical"}}, "SMA (20, close)"},
        {{{"price_source", ""}}, "SMA (20, close)"},
        {{{"price_source", 3}}, "SMA (20, close)"},
        {{{"period", 0}, {"price_source", "Hl2"}}, "SMA (1, hl2)"},
        {{{"period", "abc"}}, "SMA (20, close)"},
    };
    for (const auto& [settings, name] : names) EXPECT_EQ(SMAIndicator(settings).display_name(), name) << settings;
}

struct ValueCase {
    const char* name;
    Factory make;
    Json settings;
    std::vector<Bar> bars;
    std::vector<double> volume;  // empty: no volume column
    std::vector<double> expected;
};

std::vector<Bar> closes(const std::vector<double>& prices) {
    std::vector<Bar> bars;
    for (double price : prices) bars.push_back({price, price, price, price});
    return bars;
}

TEST(MovingAverageTest, WorkedValues) {
    const Bar odd{1.0, 4.0, 2.0, 3.5};  // hl2 3, hlc3 9.5/3, ohlc4 2.625
    const std::vector<ValueCase> cases{
        {"SMA 3", factory<SMAIndicator>(), {{"period", 3}}, closes({1, 2, 3, 4, 5}), {}, {NaN, NaN, 2, 3, 4}},
        {"SMA period 1 is the source", factory<SMAIndicator>(), {{"period", 1}}, closes({1.5, -2, 0.1}), {},
         {1.5, -2, 0.1}},
        {"SMA period longer than the table", factory<SMAIndicator>(), {{"period", 4}}, closes({1, 2, 3}), {},
         {NaN, NaN, NaN}},
        {"SMA NaN spoils its windows only", factory<SMAIndicator>(), {{"period", 2}}, closes({1, 2, NaN, 4, 5, 6}),
         {}, {NaN, 1.5, NaN, NaN, 4.5, 5.5}},
        {"SMA hlc3", factory<SMAIndicator>(), {{"period", 1}, {"price_source", "HLC3"}}, {odd}, {}, {9.5 / 3}},
        {"SMA ohlc4", factory<SMAIndicator>(), {{"period", 1}, {"price_source", "ohlc4"}}, {odd}, {}, {2.625}},
        {"SMA unknown source reads close", factory<SMAIndicator>(), {{"period", 1}, {"price_source", "typical"}},
         {odd}, {}, {3.5}},
        {"SMA of the empty table", factory<SMAIndicator>(), {{"period", 3}}, {}, {}, {}},
        {"WMA 3", factory<WMAIndicator>(), {{"period", 3}}, closes({1, 2, 3, 4}), {}, {NaN, NaN, 14.0 / 6, 20.0 / 6}},
        {"WMA period 1 is the source", factory<WMAIndicator>(), {{"period", 1}}, closes({1.5, -2, 0.1}), {},
         {1.5, -2, 0.1}},
        {"WMA high", factory<WMAIndicator>(), {{"period", 2}, {"price_source", "high"}},
         {{0, 3, 0, 0}, {0, 6, 0, 0}}, {}, {NaN, 5}},
        {"WMA NaN", factory<WMAIndicator>(), {{"period", 2}}, closes({1, NaN, 3, 4}), {}, {NaN, NaN, NaN, 11.0 / 3}},
        {"VWMA 2", factory<VWMAIndicator>(), {{"period", 2}}, closes({10, 20, 30}), {1, 3, 0}, {NaN, 17.5, 20}},
        {"VWMA window without volume", factory<VWMAIndicator>(), {{"period", 2}}, closes({1, 2, 3}), {1, 0, 0},
         {NaN, 1, NaN}},
        {"VWMA period 1", factory<VWMAIndicator>(), {{"period", 1}}, closes({4, 5, 6, 7}), {2, 0, NaN, 0.5},
         {4, NaN, NaN, 7}},
        {"VWMA NaN price", factory<VWMAIndicator>(), {{"period", 2}}, closes({1, NaN, 3, 5}), {1, 1, 1, 3},
         {NaN, NaN, NaN, 4.5}},
        {"VWMA low", factory<VWMAIndicator>(), {{"period", 2}, {"price_source", "low"}}, {odd, odd}, {1, 2}, {NaN, 2}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = testing::make_table(c.bars);
        if (!c.volume.empty()) table = with_volume(std::move(table), c.volume);
        const SeriesHandle result = c.make(c.settings)->calculate(table);
        EXPECT_TRUE(testing::series_near(*result, c.expected));
    }
}

TEST(MovingAverageTest, VwmaWithoutVolumeColumnFailsUnlessTheTableIsEmpty) {
    VWMAIndicator vwma(Json{{"period", 2}});
    EXPECT_TRUE(vwma.calculate(core::CandleSeries{})->empty());
    const auto table = testing::table_of_prices({1, 2, 3});
    try {
        (void)vwma.calculate(table);
        FAIL() << "no error";
    } catch (const core::KeyError& error) {
        EXPECT_STREQ(error.what(), "'volume'");
    }
    (void)vwma.calculate(with_volume(table, {1, 1, 1}));
    EXPECT_THROW((void)vwma.update_incremental(table, 2), core::KeyError);
}

TEST(MovingAverageTest, EqualSignaturesReturnTheStoredObject) {
    const auto plain = testing::with_lineage(testing::table_of_prices({1, 2, 3, 4, 5}), "L");
    const auto table = with_volume(plain, {1, 2, 3, 4, 5});
    for (const Factory& make : {factory<SMAIndicator>(), factory<WMAIndicator>(), factory<VWMAIndicator>()}) {
        auto indicator = make(Json{{"period", 2}});
        SCOPED_TRACE(std::string(indicator->indicator_type()));
        const SeriesHandle first = indicator->calculate(table);
        EXPECT_EQ(indicator->calculate(table), first);
        // A copy of the table in the same lineage has the same signature.
        EXPECT_EQ(indicator->calculate(core::CandleSeries(table)), first);

        // A replaced settings map is noticed without emptying the memo.
        indicator->settings()["period"] = 3;
        const SeriesHandle longer = indicator->calculate(table);
        EXPECT_NE(longer, first);
        EXPECT_TRUE(std::isnan((*longer)[1]));
        indicator->settings()["price_source"] = "hl2";
        EXPECT_NE(indicator->calculate(table), longer);

        const SeriesHandle before = indicator->calculate(table);
        indicator->update_settings(Json::object());
        EXPECT_NE(indicator->calculate(table), before);
    }
    // The VWMA reads the last volume; the others do not.
    VWMAIndicator vwma(Json{{"period", 2}});
    SMAIndicator sma(Json{{"period", 2}});
    const SeriesHandle weighted = vwma.calculate(table);
    const SeriesHandle simple = sma.calculate(table);
    const auto revised = with_volume(plain, {1, 2, 3, 4, 9});
    EXPECT_NE(vwma.calculate(revised), weighted);
    EXPECT_EQ(sma.calculate(revised), simple);
}

std::vector<Bar> moving_average_random_bars(std::mt19937& rng, std::size_t rows, double start) {
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_int_distribution<int> rare(0, 29);
    std::vector<Bar> bars;
    double close = start;
    for (std::size_t i = 0; i < rows; ++i) {
        const double open = close;
        close += step(rng);
        const double printed = rare(rng) == 0 ? NaN : close;
        bars.push_back({open, std::max(open, close) + 0.5, std::min(open, close) - 0.5, printed});
    }
    return bars;
}

std::vector<double> random_volume(std::mt19937& rng, std::size_t rows) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> size(0.0, 100.0);
    std::vector<double> volume;
    for (std::size_t i = 0; i < rows; ++i) {
        const int k = kind(rng);
        volume.push_back(k < 3 ? 0.0 : k == 3 ? NaN : size(rng));
    }
    return volume;
}

TEST(MovingAverageTest, TailUpdatesEqualFullCalculationsBitForBit) {
    std::mt19937 rng(69);
    const std::vector<const char*> sources{"close", "open", "hl2", "hlc3", "ohlc4"};
    for (const Factory& make : {factory<SMAIndicator>(), factory<WMAIndicator>(), factory<VWMAIndicator>()}) {
        for (int trial = 0; trial < 200; ++trial) {
            const Json settings{{"period", std::uniform_int_distribution<int>(1, 12)(rng)},
                                {"price_source", sources[static_cast<std::size_t>(trial) % sources.size()]}};
            auto incremental = make(settings);
            auto reference = make(settings);
            SCOPED_TRACE(incremental->display_name() + " trial " + std::to_string(trial));

            const std::size_t before_rows = std::uniform_int_distribution<std::size_t>(1, 60)(rng);
            std::vector<Bar> bars = moving_average_random_bars(rng, before_rows, 100.0);
            std::vector<double> volume = random_volume(rng, before_rows);
            // Half the trials are the replay step itself: one appended row.
            const bool append_one = trial % 2 == 0;
            const std::size_t changed_from =
                append_one ? before_rows : std::uniform_int_distribution<std::size_t>(1, before_rows)(rng);
            const std::size_t new_rows = append_one ? 1 : std::uniform_int_distribution<std::size_t>(0, 20)(rng);
            std::vector<Bar> after(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(changed_from));
            std::vector<double> after_volume(volume.begin(), volume.begin() + static_cast<std::ptrdiff_t>(changed_from));
            const auto tail = moving_average_random_bars(rng, new_rows, 100.0);
            after.insert(after.end(), tail.begin(), tail.end());
            const auto tail_volume = random_volume(rng, new_rows);
            after_volume.insert(after_volume.end(), tail_volume.begin(), tail_volume.end());

            const auto first = testing::with_lineage(with_volume(testing::make_table(bars), volume), "L");
            const auto second = testing::with_lineage(with_volume(testing::make_table(after), after_volume), "L",
                                                      static_cast<std::int64_t>(changed_from));
            (void)incremental->calculate(first);
            const SeriesHandle updated =
                series_of(incremental->update_incremental(second, static_cast<std::int64_t>(changed_from)));
            ASSERT_TRUE(testing::series_identical(*updated, *reference->calculate(second)));
            // The update is stored under the new table's signature.
            EXPECT_EQ(incremental->calculate(second), updated);
        }
    }
}

TEST(MovingAverageTest, UnusableTailUpdatesCalculateInFull) {
    // The memo comes from a table whose early rows differ, so copying any of
    // its rows would show.
    const auto stored_from = testing::with_lineage(testing::table_of_prices({9, 9, 9, 9, 9, 9}), "L");
    const auto table = testing::with_lineage(testing::table_of_prices({1, 2, 3, 4}), "L");
    struct Case {
        const char* name;
        std::int64_t changed_from;
        Json settings_after;
    };
    const std::vector<Case> cases{
        {"changed from 0", 0, {{"period", 2}}},
        {"changed from negative", -3, {{"period", 2}}},
        {"changed from past the table", 5, {{"period", 2}}},
        {"stored with another period", 2, {{"period", 3}}},
        {"stored with another source", 2, {{"period", 2}, {"price_source", "high"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SMAIndicator sma(Json{{"period", 2}});
        (void)sma.calculate(stored_from);
        for (const auto& [key, value] : c.settings_after.items()) sma.settings()[key] = value;
        const SeriesHandle result = series_of(sma.update_incremental(table, c.changed_from));
        EXPECT_TRUE(testing::series_identical(*result, *SMAIndicator(c.settings_after).calculate(table)));
    }
    SMAIndicator fresh(Json{{"period", 2}});
    EXPECT_TRUE(testing::series_identical(*series_of(fresh.update_incremental(table, 2)),
                                          {NaN, 1.5, 2.5, 3.5}));

    // Changed-from past the stored length: rows between would be missing.
    SMAIndicator sma(Json{{"period", 2}});
    (void)sma.calculate(testing::with_lineage(testing::table_of_prices({9, 9}), "L"));
    EXPECT_TRUE(testing::series_identical(*series_of(sma.update_incremental(table, 3)), {NaN, 1.5, 2.5, 3.5}));

    // A shorter table keeps its own length.
    (void)sma.calculate(testing::with_lineage(testing::table_of_prices({1, 2, 3, 4, 5, 6}), "L"));
    const auto shorter = testing::with_lineage(testing::table_of_prices({1, 2, 7}), "L");
    EXPECT_TRUE(testing::series_identical(*series_of(sma.update_incremental(shorter, 2)), {NaN, 1.5, 4.5}));
}

}  // namespace
}  // namespace tav::indicators
