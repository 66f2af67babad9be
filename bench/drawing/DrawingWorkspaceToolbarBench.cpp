// One rebuild of the drawing workspace toolbar over the built-in catalogue and
// default favourites, offscreen; every pin, move or collapse runs it.
// Goal: under 5 ms.
#include <benchmark/benchmark.h>

#include <optional>

#include <QApplication>

#include "../support/BenchApplication.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "drawing/ui/DrawingWorkspaceToolbar.hpp"

namespace {

void ensure_toolbar_application() { (void)tav::bench::application(); }

void BM_DrawingWorkspaceToolbarRebuild(benchmark::State& state) {
    ensure_toolbar_application();
    tav::drawing::DrawingToolRegistry registry;
    tav::drawing::register_builtin_drawing_tools(registry);
    tav::drawing::FavoriteDrawingManager favorites(registry, std::nullopt);
    tav::drawing::DrawingWorkspacePreferenceStore preferences(std::nullopt);
    tav::drawing::DrawingWorkspaceToolbar toolbar(
        registry, favorites, preferences, [](const std::string&) { return std::optional<bool>(); }, [] {}, [] {},
        [] {});
    toolbar.set_active_tool("trendline");
    for (auto _ : state) {
        toolbar.refresh();
        // The old buttons go with the deferred deletions, as in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_DrawingWorkspaceToolbarRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
