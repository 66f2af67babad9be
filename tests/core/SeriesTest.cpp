#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/CandleSeries.hpp"
#include "core/Errors.hpp"
#include "core/TickSeries.hpp"

namespace tav::core {
namespace {

UtcTime at(long long minute) { return from_epoch_us(minute * 60'000'000LL); }

CandleSeries three_candles() {
    CandleSeries s;
    s.reserve(3);
    s.append(at(0), 1.0, 2.0, 0.5, 1.5);
    s.append(at(1), 1.5, 2.5, 1.0, 2.0);
    s.append(at(2), 2.0, 3.0, 1.5, 2.5);
    s.set_attribute("source", "unit-test");
    return s;
}

TEST(CandleSeries, AppendKeepsColumnsAlignedWhenVolumeArrivesLate) {
    CandleSeries s = three_candles();
    EXPECT_FALSE(s.has_volume());
    EXPECT_TRUE(s.volumes().empty());
    s.append(at(3), 2.5, 3.5, 2.0, 3.0, 42.0);
    s.append(at(4), 3.0, 3.5, 2.5, 3.0);
    ASSERT_TRUE(s.has_volume());
    ASSERT_EQ(s.volumes().size(), 5U);
    EXPECT_TRUE(std::isnan(s.volumes()[0]));
    EXPECT_EQ(s.volumes()[3], 42.0);
    EXPECT_TRUE(std::isnan(s.volumes()[4]));
    EXPECT_EQ(s.row(3), (CandleRow{at(3), 2.5, 3.5, 2.0, 3.0, 42.0}));
    EXPECT_EQ(s.row(4).volume, std::nullopt);
    EXPECT_THROW((void)s.row(5), IndexError);
    EXPECT_THROW(s.set_volume_column({1.0}), ValueError);
}

TEST(CandleSeries, SetRowRewritesInPlaceWithTheVolumeRulesOfAppend) {
    CandleSeries s = three_candles();
    s.set_row(2, CandleRow{at(5), 9.0, 9.5, 8.0, 9.25, 7.0});
    ASSERT_TRUE(s.has_volume());
    EXPECT_EQ(s.row(2), (CandleRow{at(5), 9.0, 9.5, 8.0, 9.25, 7.0}));
    EXPECT_EQ(s.row(1), (CandleRow{at(1), 1.5, 2.5, 1.0, 2.0, std::nullopt}));
    s.set_row(2, CandleRow{at(2), 2.0, 3.0, 1.5, 2.5, std::nullopt});
    EXPECT_EQ(s.row(2).volume, std::nullopt);
    EXPECT_THROW(s.set_row(3, CandleRow{}), IndexError);
    EXPECT_EQ(s.size(), 3U);
}

TEST(CandleSeries, SliceAndCopyKeepAttributesAndColumns) {
    CandleSeries s = three_candles();
    s.add_volume_column();
    const CandleSeries cut = s.slice(1, 3);
    ASSERT_EQ(cut.size(), 2U);
    EXPECT_EQ(cut.times()[0], at(1));
    EXPECT_EQ(cut.closes()[1], 2.5);
    EXPECT_TRUE(cut.has_volume());
    EXPECT_EQ(cut.volumes().size(), 2U);
    ASSERT_NE(cut.attribute("source"), nullptr);
    EXPECT_EQ(*cut.attribute("source"), "unit-test");
    const CandleSeries copy = s;
    EXPECT_EQ(copy.attributes(), s.attributes());
    EXPECT_EQ(s.slice(3, 3).size(), 0U);
    EXPECT_THROW((void)s.slice(2, 1), IndexError);
    EXPECT_THROW((void)s.slice(0, 4), IndexError);
}

TEST(CandleSeries, APrefixReadsTheTableInPlaceUntilItsRowsChange) {
    auto table = std::make_shared<CandleSeries>(three_candles());
    table->append(at(3), 2.5, 3.5, 2.0, 3.0, 4.0);  // a volume column, NaN for the first rows
    const std::shared_ptr<const CandleSeries> shared = table;
    CandleSeries prefix = CandleSeries::prefix_of(shared, 2);
    EXPECT_EQ(prefix.shared_table(), shared);
    ASSERT_EQ(prefix.size(), 2U);
    EXPECT_EQ(prefix.times().data(), shared->times().data());
    EXPECT_EQ(prefix.closes().data(), shared->closes().data());
    EXPECT_EQ(prefix.volumes().data(), shared->volumes().data());
    EXPECT_EQ(prefix.attributes(), shared->attributes());
    EXPECT_EQ(prefix.row(1), shared->row(1));

    prefix.set_shared_rows(4);
    EXPECT_EQ(prefix.row(3), (CandleRow{at(3), 2.5, 3.5, 2.0, 3.0, 4.0}));
    EXPECT_THROW(prefix.set_shared_rows(5), IndexError);
    const CandleSeries copy = prefix;  // a copy reads the same rows
    EXPECT_EQ(copy.opens().data(), shared->opens().data());
    EXPECT_EQ(CandleSeries::prefix_of(std::make_shared<const CandleSeries>(prefix), 3).shared_table(), shared);

    // A change of rows copies the rows read and leaves the table as it was.
    prefix.set_row(1, CandleRow{at(1), 7.0, 8.0, 6.0, 7.5, 1.0});
    EXPECT_EQ(prefix.shared_table(), nullptr);
    EXPECT_EQ(prefix.row(1), (CandleRow{at(1), 7.0, 8.0, 6.0, 7.5, 1.0}));
    EXPECT_EQ(prefix.row(3), shared->row(3));
    EXPECT_EQ(shared->row(1), (CandleRow{at(1), 1.5, 2.5, 1.0, 2.0, std::nullopt}));
    EXPECT_THROW(prefix.set_shared_rows(1), RuntimeError);
    EXPECT_THROW((void)CandleSeries::prefix_of(shared, 5), IndexError);
}

TEST(CandleSeries, APrefixOfATableWithoutVolumeKeepsAMissingVolumeOfItsOwn) {
    const auto shared = std::make_shared<const CandleSeries>(three_candles());
    CandleSeries prefix = CandleSeries::prefix_of(shared, 1);
    EXPECT_FALSE(prefix.has_volume());
    prefix.add_volume_column();
    prefix.set_shared_rows(3);
    EXPECT_EQ(prefix.shared_table(), shared);
    ASSERT_EQ(prefix.volumes().size(), 3U);
    EXPECT_TRUE(std::isnan(prefix.volumes()[2]));
    EXPECT_FALSE(shared->has_volume());
    prefix.append(at(3), 1.0, 1.0, 1.0, 1.0, 2.0);
    EXPECT_EQ(prefix.shared_table(), nullptr);
    EXPECT_EQ(prefix.row(0), (CandleRow{at(0), 1.0, 2.0, 0.5, 1.5, std::nullopt}));
    EXPECT_EQ(prefix.row(3).volume, 2.0);
    EXPECT_EQ(shared->size(), 3U);
}

TEST(TickSeries, MidIsComputedUnlessGivenAndSlicesKeepAttributes) {
    TickSeries t;
    t.append(at(0), 1.0, 1.2);
    t.append(TickRow{at(1), 1.1, 1.3, 1.25, 7.0});
    t.set_attribute("volume_available", true);
    EXPECT_DOUBLE_EQ(t.mids()[0], 1.1);
    EXPECT_EQ(t.mids()[1], 1.25);
    ASSERT_TRUE(t.has_volume());
    EXPECT_TRUE(std::isnan(t.volumes()[0]));
    EXPECT_EQ(t.row(1).volume, 7.0);
    const TickSeries cut = t.slice(1, 2);
    EXPECT_EQ(cut.row(0), (TickRow{at(1), 1.1, 1.3, 1.25, 7.0}));
    EXPECT_EQ(cut.attributes(), t.attributes());
    EXPECT_THROW((void)cut.row(1), IndexError);
    t.remove_volume_column();
    EXPECT_FALSE(t.has_volume());
    EXPECT_EQ(t.row(1).volume, std::nullopt);
}

}  // namespace
}  // namespace tav::core
