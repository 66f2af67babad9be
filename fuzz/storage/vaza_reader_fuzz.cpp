// VAZA containers from the tick folder: the reader, the replay cursor over it,
// the publication check and the health inspection. Every input ends in ticks
// or in the container's own errors (a format violation, unreadable metadata,
// a cursor error); the inspection never raises.
#include <cstddef>
#include <cstdint>

#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "storage/VAZAStreamingTickStore.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
using namespace tav::storage;

std::vector<VAZATickRecord> rising_records(std::size_t count) {
    std::vector<VAZATickRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        const double bid = 1.1 + 0.0001 * static_cast<double>(i);
        records.push_back({1'704'153'600'000'000'000LL + static_cast<std::int64_t>(i) * 1'000'000, bid,
                           bid + 0.0002, static_cast<double>(i % 3)});
    }
    return records;
}

core::Json seed_metadata(std::size_t count) {
    core::Json metadata = core::Json::object();
    metadata["symbol"] = "EURUSD";
    metadata["provider"] = "Dukascopy";
    metadata["timeframe"] = "Tick";
    metadata["data_type"] = "tick";
    metadata["total_tick_count"] = count;
    metadata["start_timestamp"] = "2024-01-02T00:00:00";
    metadata["end_timestamp"] = "2024-01-03T00:00:00";
    return metadata;
}

void write_seeds(const std::filesystem::path& folder) {
    const auto write = [&](const char* name, std::size_t count, std::uint32_t chunk_size) {
        OVTBinaryWriter writer(folder / name, seed_metadata(count), chunk_size);
        writer.open();
        writer.write_records(rising_records(count));
        writer.close();
    };
    write("empty.vaza", 0, 4);
    write("one_chunk.vaza", 3, 8);
    write("three_chunks.vaza", 9, 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = tav::fuzz::input_file(data, size, "EURUSD_ticks.vaza");
    tav::fuzz::allow_errors<OVTBinaryFormatError, VAZAMetadataReadError>([&] {
        OVTBinaryReader reader(path);
        reader.open();
        for (std::size_t chunk = 0; chunk < reader.index().size(); ++chunk) {
            (void)reader.read_chunk_array(static_cast<std::int64_t>(chunk));
        }
    });
    tav::fuzz::allow_errors<OVTBinaryFormatError, VAZAMetadataReadError>(
        [&] { (void)validate_vaza_publication(path, "EURUSD", "Dukascopy"); });
    (void)inspect_vaza_replay_capability(path);

    tav::fuzz::allow_errors<OVTBinaryFormatError, VAZAMetadataReadError, TickStoreError>([&] {
        VAZAStreamingTickStore store(path, 2);
        store.open();
        while (store.has_next()) {
            (void)store.next_tick();
        }
        if (store.total_ticks() > 0) {
            (void)store.seek_index(store.total_ticks() / 2);
            (void)store.previous_tick();
            (void)store.seek_timestamp(store.current_timestamp());
        }
    });
    return 0;
}
