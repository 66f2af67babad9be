// indicator_engine_v2/IndicatorPaneLayout.hpp
//
// The version-2 package's list of indicator panes, held in memory only; not
// the chart's own sub-pane layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav::indicator_engine_v2 {

struct IndicatorPane {
    std::string pane_id;
    std::string title;
    std::int64_t order = 0;
    double height_weight = 1.0;
    bool operator==(const IndicatorPane&) const = default;
};

class IndicatorPaneLayout {
public:
    //! Adds the pane unless its id is held already; a held pane is kept as it is.
    void ensure(IndicatorPane pane);
    //! Drops the pane with that id, if any.
    void remove(std::string_view pane_id);
    //! By `order`, panes of equal order in the order they were added.
    [[nodiscard]] std::vector<IndicatorPane> panes() const;

private:
    std::vector<IndicatorPane> panes_;
};

}  // namespace tav::indicator_engine_v2
