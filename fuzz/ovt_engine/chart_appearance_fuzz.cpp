// The stored chart appearance (the settings value, and the "chart_appearance"
// entry of a chart workspace): a load never raises and keeps the current look
// for anything it cannot use; the form reader itself raises only its TypeError
// or ValueError.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "ovt_engine/appearance/AppearanceSettingsStore.hpp"
#include "ovt_engine/appearance/ChartAppearance.hpp"
#include "ovt_engine/appearance/ChartAppearanceManager.hpp"

namespace {

using namespace tav;
using namespace tav::ovt_engine;

class OneValueStore final : public AppearanceSettingsStore {
public:
    explicit OneValueStore(std::optional<std::string> text) : text_(std::move(text)) {}
    std::optional<std::string> read_text(std::string_view) override { return text_; }
    void write_text(std::string_view, const std::string& text) override { text_ = text; }
    std::string sync() override { return {}; }

private:
    std::optional<std::string> text_;
};

void write_seeds(const std::filesystem::path& folder) {
    tav::fuzz::write_seed(folder / "defaults.json", appearance_stored_text(validate_appearance(ChartAppearance{})));
    for (const auto& [id, preset] : theme_presets()) {
        tav::fuzz::write_seed(folder / (id + ".json"), appearance_export_text(preset));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OneValueStore store{std::string(tav::fuzz::as_text(data, size))};
    ChartAppearanceManager manager(&store);
    (void)manager.export_json();

    core::Json payload;
    try {
        payload = core::parse_json(tav::fuzz::as_text(data, size));
    } catch (const core::ValueError&) {
        return 0;
    }
    tav::fuzz::allow_errors<core::TypeError, core::ValueError>([&] {
        const ChartAppearance read = ChartAppearance::from_dict(payload);
        (void)appearance_stored_text(read);
        (void)read.with_updates(payload);
    });
    return 0;
}
