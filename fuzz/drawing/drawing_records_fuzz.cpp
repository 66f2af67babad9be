// The drawings of a saved simulation: the record list restored onto a chart's
// candles and saved again. A damaged record is counted and skipped; only a
// list that is no list raises (TypeError).
#include <cstddef>
#include <cstdint>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/drawing_persistence.hpp"
#include "fuzz/drawing/DrawingSeeds.hpp"
#include "fuzz/support/FuzzInput.hpp"

namespace {

using namespace tav;
using namespace tav::drawing;

void write_seeds(const std::filesystem::path& folder) {
    DrawingScene scene{std::string("seed")};
    for (const auto& item : tav::fuzz::drawing_of_every_kind()) {
        scene.add(item);
    }
    const core::Json records = serialize_all(tav::fuzz::minute_candles(), scene);
    tav::fuzz::write_seed(folder / "every_kind.json", core::dump_json(records));
    for (std::size_t i = 0; i < records.size(); ++i) {
        tav::fuzz::write_seed(folder / ("record_" + std::to_string(i + 1) + ".json"),
                              core::dump_json(core::Json::array({records[i]})));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::Json records;
    try {
        records = core::parse_json(tav::fuzz::as_text(data, size));
    } catch (const core::ValueError&) {
        return 0;  // the document reader's refusal, not this reader's input
    }
    tav::fuzz::allow_errors<core::TypeError>([&] {
        DrawingScene scene{std::string("fuzz")};
        (void)restore_all(records, tav::fuzz::minute_candles(), scene);
        (void)serialize_all(tav::fuzz::minute_candles(), scene);
    });
    return 0;
}
