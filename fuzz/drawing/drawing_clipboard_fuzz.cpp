// Clipboard data under the drawing formats, which any program may have put
// there: a paste of it as each drawing family never raises; it gives a
// drawing or nothing.
#include <cstddef>
#include <cstdint>

#include "drawing/drawing_clipboard.hpp"
#include "fuzz/drawing/DrawingSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"

namespace {

using namespace tav;
using namespace tav::drawing;

void write_seeds(const std::filesystem::path& folder) {
    int number = 0;
    for (const auto& item : tav::fuzz::drawing_of_every_kind()) {
        tav::fuzz::write_seed(folder / ("drawing_" + std::to_string(++number) + ".json"),
                              drawing_clipboard_text(*item));
    }
}

constexpr DrawingFamily FAMILIES[] = {
    DrawingFamily::TRENDLINE,       DrawingFamily::HORIZONTAL_LINE,       DrawingFamily::VERTICAL_LINE,
    DrawingFamily::RECTANGLE,       DrawingFamily::PATH,                  DrawingFamily::FIBONACCI_RETRACEMENT,
    DrawingFamily::FIBONACCI_EXTENSION, DrawingFamily::RISK_REWARD,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = tav::fuzz::as_text(data, size);
    for (const DrawingFamily family : FAMILIES) {
        (void)drawing_from_clipboard(family, text);
    }
    return 0;
}
