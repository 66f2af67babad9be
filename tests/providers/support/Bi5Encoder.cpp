// providers/support/Bi5Encoder.cpp
#include "providers/support/Bi5Encoder.hpp"

#include <lzma.h>

#include <cstring>
#include <stdexcept>

namespace tav::providers::testing {

namespace {

void put32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

std::string run(lzma_stream& stream, const std::string& payload) {
    std::string out(payload.size() + payload.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(payload.data());
    stream.avail_in = payload.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    const auto written = stream.total_out;
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END) {
        throw std::runtime_error("fixture compression failed");
    }
    out.resize(written);
    return out;
}

}  // namespace

std::string encode_records(const std::vector<Bi5Record>& records) {
    std::string out;
    for (const auto& r : records) {
        put32(out, r.ms_offset);
        put32(out, r.raw_ask);
        put32(out, r.raw_bid);
        std::uint32_t bits;
        std::memcpy(&bits, &r.ask_volume, 4);
        put32(out, bits);
        std::memcpy(&bits, &r.bid_volume, 4);
        put32(out, bits);
    }
    return out;
}

std::string lzma_alone(const std::string& payload) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK) {
        throw std::runtime_error("fixture encoder");
    }
    return run(stream, payload);
}

std::string lzma_known_size(const std::string& payload) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.ext_flags = 0;  // no end marker: the header's size ends the stream
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
        throw std::runtime_error("fixture encoder");
    }
    // The 13-byte header: properties, dictionary size and uncompressed size, little-endian.
    std::string header;
    header.push_back(static_cast<char>(options.lc + options.lp * 9 + options.pb * 45));
    for (int i = 0; i < 4; ++i) {
        header.push_back(static_cast<char>(options.dict_size >> (8 * i)));
    }
    const std::uint64_t size = payload.size();
    for (int i = 0; i < 8; ++i) {
        header.push_back(static_cast<char>(size >> (8 * i)));
    }
    return header + run(stream, payload);
}

std::string xz(const std::string& payload) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_easy_encoder(&stream, 6, LZMA_CHECK_CRC64) != LZMA_OK) {
        throw std::runtime_error("fixture encoder");
    }
    return run(stream, payload);
}

}  // namespace tav::providers::testing
