// The drawing files of the workspace's Config folder: templates, favourites
// and the toolbar preferences. Loading any of them never raises: an unusable
// templates file is set aside, the others fall back on their defaults.
#include <cstddef>
#include <cstdint>

#include "drawing/DrawingTemplateStore.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "fuzz/support/FuzzInput.hpp"

namespace {

using namespace tav;
using namespace tav::drawing;

void write_seeds(const std::filesystem::path& folder) {
    DrawingTemplateStore templates(folder / "drawing_templates.json");
    (void)templates.save("Zone \u00e9", "annotation.rectangle",
                         {{"appearance.border_color", "#FF0000"}, {"appearance.border_width", 3.0}});
    (void)templates.save("Line", "annotation.trend_line", {{"appearance.line_width", 2}, {"appearance.dashed", true}},
                         true);
    FavoriteDrawingManager favorites(drawing_tool_registry(), folder / "drawing_favorites.json");
    const auto& activations = drawing_tool_registry().activations();
    for (std::size_t i = 0; i < activations.size() && i < 4; ++i) {
        (void)favorites.set_favorite(activations[activations.size() - 1 - i].activation_id(), true);
    }
    favorites.save();
    DrawingWorkspacePreferenceStore preferences(folder / "drawing_workspace.json");
    (void)preferences.set_dock_position("right");
    (void)preferences.set_favorite_order(favorites.favorite_ids());
    preferences.save();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = tav::fuzz::scratch_folder() / "config";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "drawing.json";
    tav::fuzz::write_file(path, {data, size});
    (void)FavoriteDrawingManager(drawing_tool_registry(), path);
    (void)DrawingWorkspacePreferenceStore(path);
    (void)DrawingTemplateStore(path);  // last: it may move the file aside
    return 0;
}
