// Hour files from the datafeed: the LZMA body, then the records of whatever it
// decompresses to. Every input ends in a tick table or in the decoder's error.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <lzma.h>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"

namespace {

// The datafeed's container: a raw LZMA stream with the 13-byte "alone" header.
std::string lzma_alone(const std::string& plain) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream stream = LZMA_STREAM_INIT;
    std::string out(plain.size() + 1024, '\0');
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK) {
        return {};
    }
    stream.next_in = reinterpret_cast<const std::uint8_t*>(plain.data());
    stream.avail_in = plain.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
    }
    out.resize(stream.total_out);
    lzma_end(&stream);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        // Two records (offset, ask, bid, ask volume, bid volume, big-endian) and a partial one.
        const unsigned char record[20] = {0, 0, 0x03, 0xE8, 0, 0x01, 0xA7, 0x34, 0, 0x01, 0xA7, 0x2A,
                                          0x3F, 0x80, 0, 0, 0x3F, 0xC0, 0, 0};
        std::string records(reinterpret_cast<const char*>(record), sizeof record);
        records += records;
        records += "\x01\x02\x03";
        tav::fuzz::write_seed(folder / "records.raw", records);
        tav::fuzz::write_seed(folder / "hour.bi5", lzma_alone(records));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav::providers::dukascopy;
    const std::string_view body = tav::fuzz::as_text(data, size);
    const tav::core::UtcTime hour{std::chrono::hours(474'000)};
    tav::fuzz::allow_errors<UndecodableBodyError>([&] {
        DecodeLimits limits;
        limits.decoder_memory_bytes = 64ULL * 1024 * 1024;
        limits.max_payload_bytes = 4U * 1024 * 1024;
        const std::string payload = decompress_hour_body(body, limits);
        (void)parse_ticks("EURUSD", hour, payload);
    });
    tav::fuzz::allow_errors<tav::core::ValueError>([&] { (void)parse_ticks("XAUUSD", hour, body); });
    return 0;
}
