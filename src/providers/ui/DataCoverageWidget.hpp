// providers/ui/DataCoverageWidget.hpp
//
// The painted year-by-month coverage grid of the dataset browser: green where
// some dataset covers the month, red where none does, newest year on top,
// with a title and a legend. Too small a widget shows only the title and the
// legend.
#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "providers/market_data_library/DataCoverageGrid.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace tav::providers::ui {

class DataCoverageWidget : public QWidget {
    Q_OBJECT

public:
    explicit DataCoverageWidget(QWidget* parent = nullptr);

    //! Shows these datasets' coverage and schedules a repaint. The selected
    //! dataset is kept for the caller; it does not change the grid.
    void set_datasets(std::vector<storage::MarketDatasetInfo> datasets,
                      std::optional<storage::MarketDatasetInfo> selected_dataset = std::nullopt);

    [[nodiscard]] const std::vector<storage::MarketDatasetInfo>& datasets() const noexcept { return datasets_; }
    [[nodiscard]] const std::optional<storage::MarketDatasetInfo>& selected_dataset() const noexcept {
        return selected_dataset_;
    }
    //! The rows the grid paints.
    [[nodiscard]] const DataCoverageGrid& grid() const noexcept { return grid_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<storage::MarketDatasetInfo> datasets_;
    std::optional<storage::MarketDatasetInfo> selected_dataset_;
    DataCoverageGrid grid_;
};

}  // namespace tav::providers::ui
