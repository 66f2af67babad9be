// The coverage grid: which months are covered, which years are shown, and
// what a widget too small for the grid still paints.
#include "providers/ui/DataCoverageWidget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>

#include "providers/market_data_library/DataCoverageGrid.hpp"

namespace tav::providers::ui {
namespace {

storage::MarketDatasetInfo dataset(std::string start, std::string end) {
    storage::MarketDatasetInfo info;
    info.symbol = "EURUSD";
    info.start_date = std::move(start);
    info.end_date = std::move(end);
    return info;
}

std::vector<int> years_of(const DataCoverageGrid& grid) {
    std::vector<int> years;
    for (const auto& row : grid.rows) {
        years.push_back(row.year);
    }
    return years;
}

std::vector<int> years_from(int newest, int oldest) {
    std::vector<int> years;
    for (int year = newest; year >= oldest; --year) {
        years.push_back(year);
    }
    return years;
}

TEST(DataCoverageGridTest, YearsShownNewestFirstBetweenEightAndEighteenRows) {
    struct Case {
        const char* name;
        std::vector<storage::MarketDatasetInfo> datasets;
        std::vector<int> years;
    };
    const std::vector<Case> cases = {
        {"one short dataset", {dataset("2021-03-15", "2021-05-02")}, years_from(2021, 2014)},
        {"long history keeps the newest 18", {dataset("1990-01-01", "2024-06-30")}, years_from(2024, 2007)},
        {"years of separate datasets", {dataset("2010-01-01", "2010-02-01"), dataset("2020-05-01", "2020-05-03")},
         years_from(2020, 2010)},
        {"nothing readable", {dataset("soon", "later")}, years_from(2026, 2019)},
        {"no datasets", {}, years_from(2026, 2019)},
        {"one readable end still names its year", {dataset("", "2015-01-01T10:00:00")}, years_from(2015, 2008)},
        {"never before year 1", {dataset("0003-01-01", "0003-12-31")}, years_from(3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(years_of(DataCoverageGrid::of(c.datasets, 2026)), c.years);
    }
}

TEST(DataCoverageGridTest, ADatasetCoversEveryMonthFromItsStartThroughItsEnd) {
    const auto grid = DataCoverageGrid::of({dataset("2021-03-15", "2021-05-02"), dataset("2019-11-20 08:00", "2020-01-03"),
                                            dataset("2018-06-01", "2018-02-01"), dataset("2017-04-01", "May 2017")},
                                           2026);
    auto covered = [&](int year, int month) {
        for (const auto& row : grid.rows) {
            if (row.year == year) {
                return row.covered[static_cast<std::size_t>(month - 1)];
            }
        }
        ADD_FAILURE() << year << " not shown";
        return false;
    };
    EXPECT_FALSE(covered(2021, 2));
    EXPECT_TRUE(covered(2021, 3));
    EXPECT_TRUE(covered(2021, 4));
    EXPECT_TRUE(covered(2021, 5));
    EXPECT_FALSE(covered(2021, 6));
    // Across a year end.
    EXPECT_TRUE(covered(2019, 11));
    EXPECT_TRUE(covered(2019, 12));
    EXPECT_TRUE(covered(2020, 1));
    EXPECT_FALSE(covered(2020, 2));
    // Ends before it starts; an unreadable end.
    for (int month = 1; month <= 12; ++month) {
        EXPECT_FALSE(covered(2018, month));
        EXPECT_FALSE(covered(2017, month));
    }
}

QImage render(DataCoverageWidget& widget, QSize size) {
    widget.resize(size);
    QImage image(size, QImage::Format_RGB32);
    widget.render(&image);
    return image;
}

TEST(DataCoverageWidgetTest, PaintsCoveredMonthsGreenAndTheRestRed) {
    DataCoverageWidget widget;
    widget.set_datasets({dataset("2021-03-15", "2021-05-02")});
    const QImage image = render(widget, {800, 400});

    // Grid area: x 16..784, y 66..364; rows of (298 - 20) / 8 px; cells of (768 - 42) / 12 px.
    const double cell_width = (768.0 - 42.0) / 12.0;
    const double cell_height = (298.0 - 20.0) / 8.0;
    auto centre_of = [&](int row, int month) {
        return QPoint(static_cast<int>(16 + 42 + (month - 1) * cell_width + cell_width / 2),
                      static_cast<int>(66 + row * cell_height + cell_height / 2));
    };
    EXPECT_EQ(image.pixelColor(centre_of(0, 4)), QColor(0x2E, 0x9C, 0x5A));
    EXPECT_EQ(image.pixelColor(centre_of(0, 2)), QColor(0xB7, 0x42, 0x4C));
    EXPECT_EQ(image.pixelColor(centre_of(7, 4)), QColor(0xB7, 0x42, 0x4C));
}

TEST(DataCoverageWidgetTest, TooSmallAWidgetShowsOnlyTitleAndLegend) {
    DataCoverageWidget widget;
    widget.set_datasets({dataset("2021-03-15", "2021-05-02")});
    const QImage image = render(widget, {300, 200});
    const QColor background(0x0D, 0x15, 0x22);
    // Everything below the legend is background.
    for (int y = 50; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                FAIL() << "painted at " << x << "," << y;
            }
        }
    }
    // The legend's squares are there.
    EXPECT_EQ(image.pixelColor(20, 36), QColor(0x2E, 0x9C, 0x5A));
    EXPECT_EQ(image.pixelColor(20 + 118, 36), QColor(0xB7, 0x42, 0x4C));
}

TEST(DataCoverageWidgetTest, KeepsTheSelectedDatasetWithoutChangingTheGrid) {
    DataCoverageWidget widget;
    const auto selected = dataset("2021-03-15", "2021-05-02");
    widget.set_datasets({selected, dataset("2010-01-01", "2010-01-02")}, selected);
    ASSERT_TRUE(widget.selected_dataset().has_value());
    EXPECT_EQ(widget.grid().rows.front().year, 2021);
    EXPECT_EQ(widget.grid().rows.back().year, 2010);
    EXPECT_GE(widget.minimumHeight(), 170);
}

}  // namespace
}  // namespace tav::providers::ui
