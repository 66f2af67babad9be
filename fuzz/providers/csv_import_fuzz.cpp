// Files offered to the import: detection by every adapter, then the preview
// and the whole read of each adapter that claims the file. Every input ends
// in a dataset or in one of the project's own errors.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/imports/ImportAdapterRegistry.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        const char* root = std::getenv("TAV_SOURCE_DIR");
        const std::filesystem::path fixtures =
            std::filesystem::path(root != nullptr ? root : ".") / "tests/providers/data/imports";
        for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
            if (entry.is_regular_file() && entry.file_size() <= 65536) {
                tav::fuzz::copy_seed(entry.path(), folder / entry.path().filename());
            }
        }
        tav::fuzz::write_seed(folder / "date_time.csv",
                              "Date,Time,Open,High,Low,Close,Volume\n"
                              "2024.01.02,00:00,1.1000,1.1010,1.0990,1.1005,12\n"
                              "2024.01.02,00:01,1.1005,1.1012,1.1001,1.1008,7\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav::providers::imports;
    static const ImportAdapterRegistry registry = default_import_adapter_registry();
    const ImportSource source = ImportSource::from_path(tav::fuzz::input_file(data, size, "EURUSD_M1.csv"));
    tav::fuzz::allow_errors<tav::core::Error>([&] { (void)registry.detect(source); });
    for (const auto& adapter : registry.all()) {
        tav::fuzz::allow_errors<tav::core::Error>([&] {
            if (!adapter->detect(source)) {
                return;
            }
            const ImportOptions options;
            (void)adapter->preview(source, options);
            (void)adapter->import_data(source, options, {}, nullptr);
        });
    }
    return 0;
}
