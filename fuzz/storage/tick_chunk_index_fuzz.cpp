// The tick store's day chunks as a later load finds them: the symbol's
// index.json and a day file (either damaged, or edited by hand), read back by
// range, beside a tick file of the user's outside the symbol's folder. The
// input holds the index and the day file, split at a form feed. Every input
// ends in ticks or in the store's errors; an index never leads the load to a
// file outside the symbol's folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/TickStore.hpp"

namespace {

using namespace tav;
using namespace tav::storage;
namespace fs = std::filesystem;

//! A price no chunk of the import holds: a tick with it came from the user's file.
constexpr double OUTSIDE_PRICE = 777.0;

void write_seeds(const fs::path& folder) {
    const fs::path root = fuzz::scratch_folder() / "seed";
    const fs::path csv = root / "EURUSD_ticks.csv";
    fs::create_directories(root);
    fuzz::write_seed(csv, "time,bid,ask,volume\n2024-01-31 10:00:00,1.0,1.5,1\n2024-01-31T23:59:59.5Z,1.5,2.0,2\n"
                          "2024-02-01 00:00:01,1.25,1.75,\n");
    const fs::path index = TickStore::import_csv_to_chunks(csv, std::nullopt, "local_csv", 500, root / "Chunks");
    const fs::path day = root / "Chunks" / "EURUSD" / "2024" / "01" / "EURUSD_2024-01-31_ticks.csv";
    fuzz::write_seed(folder / "imported.txt", fuzz::read_text(index) + "\f" + fuzz::read_text(day));
    fuzz::write_seed(folder / "outside.txt",
                     R"({"chunks": [{"path": "EURUSD/../../outside_ticks.csv"}, {"path": "/tmp/x.csv"}]})"
                     "\ftimestamp,bid,ask,mid,volume\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 2);
    const fs::path root = fuzz::scratch_folder() / "Chunks";
    fs::remove_all(root);
    fs::create_directories(root / "EURUSD" / "2024" / "01");
    fuzz::write_seed(root / "EURUSD" / "index.json", parts[0]);
    fuzz::write_seed(root / "EURUSD" / "2024" / "01" / "EURUSD_2024-01-31_ticks.csv", parts[1]);
    fuzz::write_seed(fuzz::scratch_folder() / "outside_ticks.csv",
                     "timestamp,bid,ask,mid,volume\n2024-01-31 11:00:00,777,777,777,1\n");
    TickStore store;
    fuzz::allow_errors<core::Error>([&] {
        const auto& ticks = store.load_range("EURUSD", TimeValue(std::string("1970-01-01")),
                                             TimeValue(std::string("2100-01-01")), root);
        // A day file of the input's own may hold the price too.
        if (parts[1].find("777") != std::string_view::npos) return;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            fuzz::require(store.get_tick(static_cast<std::int64_t>(i)).bid() != OUTSIDE_PRICE,
                          "no tick comes from a file outside the symbol's folder");
        }
    });
    return 0;
}
