#include "indicator_engine_v2/IndicatorPaneLayout.hpp"

#include <algorithm>
#include <utility>

namespace tav::indicator_engine_v2 {

void IndicatorPaneLayout::ensure(IndicatorPane pane) {
    const bool held = std::any_of(panes_.begin(), panes_.end(),
                                  [&pane](const IndicatorPane& existing) { return existing.pane_id == pane.pane_id; });
    if (!held) panes_.push_back(std::move(pane));
}

void IndicatorPaneLayout::remove(std::string_view pane_id) {
    std::erase_if(panes_, [pane_id](const IndicatorPane& pane) { return pane.pane_id == pane_id; });
}

std::vector<IndicatorPane> IndicatorPaneLayout::panes() const {
    std::vector<IndicatorPane> ordered = panes_;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const IndicatorPane& a, const IndicatorPane& b) { return a.order < b.order; });
    return ordered;
}

}  // namespace tav::indicator_engine_v2
