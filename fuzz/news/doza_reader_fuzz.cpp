// news.doza files from outside: the full read and the metadata read. Every
// input ends in a database or in the database's own errors.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "news/DOZAFormat.hpp"
#include "news/DOZAReader.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        const char* root = std::getenv("TAV_SOURCE_DIR");
        const std::filesystem::path source = std::filesystem::path(root != nullptr ? root : ".");
        tav::fuzz::copy_seed(source / "tests/news/golden/news.doza", folder / "news.doza");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = tav::fuzz::input_file(data, size, "news.doza");
    const tav::news::DOZAReader reader;
    tav::fuzz::allow_errors<tav::news::DOZADatabaseError>([&] {
        const tav::news::DOZADatabase database = reader.read(file);
        (void)database.to_runtime_events();
    });
    tav::fuzz::allow_errors<tav::news::DOZADatabaseError>([&] { (void)reader.read_metadata(file); });
    (void)reader.validate(file);
    return 0;
}
