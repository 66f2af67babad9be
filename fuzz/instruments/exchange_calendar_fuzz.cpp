// Exchange calendar resources (one JSON file per exchange and year, read
// from the program's resources folder, which a user can edit), loaded and
// summarised day by day over their coverage as the validation does. Every
// input ends in a summary or in CalendarResourceError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/support/FuzzInput.hpp"
#include "instruments/CalendarErrors.hpp"
#include "instruments/exchange_calendar.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        // The calendars the program ships.
        const char* root = std::getenv("TAV_ROOT");
        const std::filesystem::path resources =
            root != nullptr ? std::filesystem::path(root) / "resources" : tav::instruments::default_resources_folder();
        for (const auto& path : tav::instruments::default_calendar_resource_paths(resources)) {
            tav::fuzz::copy_seed(path, folder / path.filename());
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav::instruments;
    // A new name each time: the loader keeps what it read per path.
    static unsigned long serial = 0;
    const auto path = tav::fuzz::input_file(data, size, "calendar_" + std::to_string(++serial % 64) + ".json");
    tav::fuzz::allow_errors<CalendarResourceError>([&] {
        (void)validate_calendar_resource(path);
    });
    std::filesystem::remove(path);
    return 0;
}
