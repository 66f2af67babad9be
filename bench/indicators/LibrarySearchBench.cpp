// bench/indicators/LibrarySearchBench.cpp
//
// A search keystroke in the indicator library menu: the registry's ranked
// search alone, and the whole keystroke as the user makes it (the search
// field's text changes, the menu shows the matches and highlights the best).
// The menu runs under the offscreen platform unless another is chosen.
#include <memory>
#include <optional>

#include <QApplication>
#include <QMenu>

#include <benchmark/benchmark.h>

#include "../support/BenchApplication.hpp"
#include "indicators/IndicatorFavoriteManager.hpp"
#include "indicators/IndicatorLibraryRegistry.hpp"
#include "indicators/ui/IndicatorLibraryMenuController.hpp"
#include "indicators/ui/IndicatorSearchEdit.hpp"

namespace tav::indicators {
namespace {

QApplication& application() { return tav::bench::application(); }

void BM_LibraryRegistrySearch(benchmark::State& state) {
    const IndicatorLibraryRegistry& registry = indicator_library_registry();
    std::vector<const IndicatorLibraryEntry*> matches;
    for (auto _ : state) {
        registry.search_into("ma", matches);
        benchmark::DoNotOptimize(matches.data());
    }
}
BENCHMARK(BM_LibraryRegistrySearch);

void BM_LibraryMenuSearchKeystroke(benchmark::State& state) {
    (void)application();
    IndicatorFavoriteManager favorites(indicator_library_registry(), std::nullopt);
    (void)favorites.set_favorite("RSI", true);
    QMenu menu("Indicators");
    auto* controller = new IndicatorLibraryMenuController(
        &menu, indicator_library_registry(), favorites, [](const IndicatorLibraryEntry&) {},
        [] { return IndicatorCounts{{"EMA", 2}, {"SESSION_LONDON", 1}}; });
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    bool longer = false;
    for (auto _ : state) {
        // Typing the second letter, then taking it back: one keystroke each.
        controller->search_edit()->setText(longer ? "m" : "ma");
        longer = !longer;
        benchmark::DoNotOptimize(menu.activeAction());
    }
    menu.close();
}
BENCHMARK(BM_LibraryMenuSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tav::indicators
