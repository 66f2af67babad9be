// instruments/FxcpCodec.cpp
#include "instruments/FxcpCodec.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "core/AtomicFile.hpp"
#include "core/Json.hpp"
#include "core/LittleEndian.hpp"
#include "core/Sha256.hpp"
#include "instruments/ConversionTempNames.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/forex_conversion.hpp"
#include "instruments/forex_conversion_pack.hpp"

namespace tav::instruments {
namespace {

namespace fs = std::filesystem;

constexpr const char* INVALID_INPUT = "FXCP observations or coverage are invalid.";
constexpr const char* INVALID_ORDER = "FXCP observations must be ordered, finite, and positive.";
constexpr const char* NOT_CAUSAL = "FXCP requires a causal observation at coverage start and no look-ahead.";

bool usable_rate(double rate) noexcept { return std::isfinite(rate) && rate > 0.0; }

core::UtcTime floored_ns(std::int64_t ns) noexcept {
    return normalize_fxcp_coverage_boundary(core::from_epoch_ns(ns));
}

core::Json pack_metadata(const std::string& pair, std::string_view provider_id, core::UtcTime start,
                         core::UtcTime end, std::span<const std::int64_t> timestamps, std::string_view source_kind,
                         std::string_view source_fingerprint) {
    // Keys in sorted order already; the writer sorts them anyway.
    core::Json metadata = core::Json::object();
    metadata["base_currency"] = pair.substr(0, 3);
    metadata["causal_policy"] = FXCP_CAUSAL_POLICY;
    metadata["coverage_end"] = conversion_iso_text(end);
    metadata["coverage_start"] = conversion_iso_text(start);
    metadata["format"] = FXCP_MAGIC;
    metadata["format_version"] = FXCP_VERSION;
    metadata["gap_policy"] = "causal carry-forward within the certified coverage envelope; no extrapolation outside";
    metadata["normalization"] = "IEEE-754 float64; no rate quantization";
    metadata["observation_count"] = timestamps.size();
    metadata["observation_end"] = conversion_iso_text(core::from_epoch_ns(timestamps.back()));
    metadata["observation_start"] = conversion_iso_text(core::from_epoch_ns(timestamps.front()));
    metadata["pair"] = pair;
    metadata["price_semantic"] = "mid";
    metadata["provider_id"] = provider_id;
    metadata["quote_currency"] = pair.size() >= 3 ? pair.substr(pair.size() - 3) : pair;
    metadata["source_fingerprint"] = source_fingerprint;
    metadata["source_kind"] = source_kind;
    return metadata;
}

std::vector<std::byte> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        std::error_code error;
        if (!fs::exists(path, error)) {
            throw core::FileNotFoundError("No such file: '" + path.string() + "'");
        }
        throw core::OsError("Cannot open file '" + path.string() + "'.");
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    std::vector<std::byte> bytes(size);
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw core::OsError("Cannot read file '" + path.string() + "'.");
    }
    return bytes;
}

//! A metadata number equal to `expected`, as a JSON reader compares them
//! (1 and 1.0 alike); booleans are not numbers here.
bool number_equals(const core::Json* value, std::uint64_t expected) {
    if (value == nullptr || !value->is_number()) {
        return false;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>() == expected;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(value->get<std::int64_t>()) == expected;
    }
    return value->get<double>() == static_cast<double>(expected);
}

}  // namespace

core::TempNameScheme FxcpCodec::temp_name_scheme() { return conversion_temp_name("fxcp", ".fxcp"); }

fs::path FxcpCodec::write(const fs::path& path, std::string_view pair, std::string_view provider_id,
                          core::UtcTimeNs coverage_start, core::UtcTimeNs coverage_end,
                          std::span<const std::int64_t> timestamps_ns, std::span<const double> rates,
                          std::string_view source_kind, std::string_view source_fingerprint) {
    const std::string normalized = normalize_pair_symbol(pair);
    const core::UtcTime start = normalize_fxcp_coverage_boundary(coverage_start);
    const core::UtcTime end = normalize_fxcp_coverage_boundary(coverage_end);
    if (end < start || timestamps_ns.empty() || timestamps_ns.size() != rates.size()) {
        throw FxcpFormatError(INVALID_INPUT);
    }
    for (std::size_t i = 0; i < timestamps_ns.size(); ++i) {
        if ((i > 0 && timestamps_ns[i] < timestamps_ns[i - 1]) || !usable_rate(rates[i])) {
            throw FxcpFormatError(INVALID_ORDER);
        }
    }
    if (floored_ns(timestamps_ns.front()) > start || floored_ns(timestamps_ns.back()) > end) {
        throw FxcpFormatError(NOT_CAUSAL);
    }

    const std::string metadata = core::dump_json(
        pack_metadata(normalized, provider_id, start, end, timestamps_ns, source_kind, source_fingerprint),
        core::JsonStyle::compact_sorted());
    if (metadata.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw FxcpFormatError(INVALID_INPUT);
    }
    std::vector<std::byte> content;
    content.reserve(FXCP_FIXED_BYTES + metadata.size() + FXCP_RECORD_BYTES * timestamps_ns.size());
    core::ByteWriter out(content);
    out.write_bytes(FXCP_MAGIC);
    out.write_u16(FXCP_VERSION);
    out.write_u16(0);
    out.write_u32(static_cast<std::uint32_t>(metadata.size()));
    out.write_u64(timestamps_ns.size());
    out.write_bytes(metadata);
    for (std::size_t i = 0; i < timestamps_ns.size(); ++i) {
        out.write_i64(timestamps_ns[i]);
        out.write_f64(rates[i]);
    }
    core::Sha256 digest;
    digest.update(content.data(), content.size());
    const auto sum = digest.finish();
    out.write_bytes(std::as_bytes(std::span(sum)));

    fs::create_directories(path.parent_path());
    core::publish_bytes_atomically(path, content,
                                   core::AtomicFileOptions{}.with_temp_name(temp_name_scheme()).with_sync(true));
    (void)read(path);
    return path;
}

FxcpPack FxcpCodec::read(const fs::path& path) { return decode(read_whole_file(path)); }

FxcpPack FxcpCodec::decode(std::span<const std::byte> bytes) {
    if (bytes.size() < FXCP_FIXED_BYTES) {
        throw FxcpFormatError("FXCP container is truncated.");
    }
    if (std::memcmp(bytes.data(), FXCP_MAGIC.data(), FXCP_MAGIC.size()) != 0) {
        throw FxcpFormatError("File is not an FXCP container.");
    }
    core::ByteReader header(bytes.data(), FXCP_HEADER_BYTES);
    header.skip(FXCP_MAGIC.size());
    const std::uint16_t version = header.read_u16();
    if (version != FXCP_VERSION) {
        throw FxcpFormatError("Unsupported FXCP version: " + std::to_string(version) + ".");
    }
    (void)header.read_u16();  // flags: reserved, never checked
    const std::uint64_t metadata_length = header.read_u32();
    const std::uint64_t count = header.read_u64();
    // Compared without forming 16 N, which a damaged count could overflow.
    const std::uint64_t room = bytes.size() - FXCP_FIXED_BYTES;
    const bool length_ok = metadata_length <= room && count <= (room - metadata_length) / FXCP_RECORD_BYTES &&
                           metadata_length + count * FXCP_RECORD_BYTES == room;
    const std::size_t body = bytes.size() - FXCP_DIGEST_BYTES;
    bool digest_ok = false;
    if (length_ok) {
        core::Sha256 digest;
        digest.update(bytes.data(), body);
        const auto sum = digest.finish();
        digest_ok = std::memcmp(sum.data(), bytes.data() + body, FXCP_DIGEST_BYTES) == 0;
    }
    if (!digest_ok) {
        throw FxcpFormatError("FXCP length or integrity digest is invalid.");
    }

    core::Json metadata;
    try {
        metadata = core::parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()) + FXCP_HEADER_BYTES,
                                                     static_cast<std::size_t>(metadata_length)));
    } catch (const std::exception&) {
        throw FxcpFormatError("FXCP metadata is invalid.");
    }
    if (!metadata.is_object()) {
        throw FxcpFormatError("FXCP metadata is invalid.");
    }
    // An absent count reads as -1, which no header count equals.
    if (!number_equals(core::find_key(metadata, "format_version"), FXCP_VERSION) ||
        !number_equals(core::find_key(metadata, "observation_count"), count)) {
        throw FxcpFormatError("FXCP metadata does not match its header.");
    }

    const auto n = static_cast<std::size_t>(count);
    std::vector<std::int64_t> timestamps(n);
    std::vector<double> rates(n);
    core::ByteReader records(bytes.data() + FXCP_HEADER_BYTES + metadata_length, n * FXCP_RECORD_BYTES);
    for (std::size_t i = 0; i < n; ++i) {
        timestamps[i] = records.read_i64();
        rates[i] = records.read_f64();
    }
    if (n == 0) {
        throw FxcpFormatError("FXCP observation ordering is invalid.");
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (timestamps[i] < timestamps[i - 1]) {
            throw FxcpFormatError("FXCP observation ordering is invalid.");
        }
    }
    for (const double rate : rates) {
        if (!usable_rate(rate)) {
            throw FxcpFormatError("FXCP rates are invalid.");
        }
    }
    return FxcpPack(std::move(metadata), std::move(timestamps), std::move(rates));
}

}  // namespace tav::instruments
