// Indicator settings from outside: the two configuration files and the
// indicator sections of a saved simulation (the indicator list, the session
// overlay and the version-2 sessions). The files give no indicators when they
// cannot be read; the sections end in indicators or in the project's own
// value errors, never in an error of the JSON library or the standard library.
#include <cstddef>
#include <cstdint>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "indicators/IndicatorManager.hpp"
#include "indicators/SessionIndicator.hpp"

namespace {

using namespace tav;
using namespace tav::indicator_engine_v2;

IndicatorRegistry session_registry() {
    IndicatorRegistry registry;
    (void)register_session_v2(registry);
    return registry;
}

const core::Json& member(const core::Json& document, const char* name) {
    static const core::Json none;
    if (!document.is_object()) {
        return none;
    }
    const auto found = document.find(name);
    return found == document.end() ? none : *found;
}

void write_seeds(const std::filesystem::path& folder) {
    indicators::IndicatorManager v1(folder / "v1.json", false);
    (void)v1.add_indicator("SMA");
    (void)v1.add_indicator("BOLLINGER_BANDS");
    (void)v1.add_indicator("MACD");
    indicators::SessionIndicator overlay;
    overlay.set_enabled(true);

    IndicatorEngineV2Manager v2(session_registry(), IndicatorV2Persistence(folder / "v2_sessions.json"));
    SessionPresetManager sessions(v2);
    (void)sessions.enable("london");
    (void)sessions.configure("new_york", core::Json{{"alpha", 30}, {"start_time", "13:00"}, {"end_time", "22:00"}});

    const core::Json document{{"indicators", v1.to_configs()},
                              {"session_indicator", overlay.to_config()},
                              {"session_manager_v2", sessions.export_state()}};
    tav::fuzz::write_seed(folder / "simulation_sections.json", core::dump_json(document));
    v1.save_settings();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = tav::fuzz::input_file(data, size, "indicators.json");
    indicators::IndicatorManager v1(path, false);
    v1.load_settings();
    IndicatorEngineV2Manager v2(session_registry(), IndicatorV2Persistence(path));
    v2.load();

    core::Json document;
    try {
        document = core::parse_json(tav::fuzz::as_text(data, size));
    } catch (const core::ValueError&) {
        return 0;
    }
    tav::fuzz::allow_errors<core::Error>([&] { v1.load_from_configs(member(document, "indicators")); });
    tav::fuzz::allow_errors<core::Error>([&] {
        indicators::SessionIndicator overlay;
        overlay.load_from_config(member(document, "session_indicator"));
    });
    tav::fuzz::allow_errors<core::Error>([&] {
        SessionPresetManager sessions(v2);
        sessions.restore_state(member(document, "session_manager_v2"));
    });
    return 0;
}
