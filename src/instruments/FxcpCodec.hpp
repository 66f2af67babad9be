// instruments/FxcpCodec.hpp
//
// Writes and reads conversion pack files. All integers little-endian, no
// padding:
//
//   0   4   magic "FXCP"
//   4   2   format version (1)
//   6   2   flags (written 0, not checked)
//   8   4   metadata length M
//   12  8   record count N
//   20  M   metadata: compact JSON object, keys sorted, ASCII
//   ..  16N records {i64 timestamp_ns, f64 rate}, in time order
//   ..  32  SHA-256 of every byte before it
//
// A pack holds an observation at or before its coverage start and none after
// its coverage end (both at microsecond precision), so a lookup anywhere in
// the coverage has a causal answer and never looks ahead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/AtomicFile.hpp"
#include "core/UtcTime.hpp"
#include "instruments/FxcpPack.hpp"

namespace tav::instruments {

class FxcpCodec {
public:
    //! Checks the observations (FxcpFormatError), publishes the file through a
    //! synced hidden temporary file (".fxcp.*.tmp") in the destination's
    //! folder, creating the folder, then reads it back with `read`.
    static std::filesystem::path write(const std::filesystem::path& path, std::string_view pair,
                                       std::string_view provider_id, core::UtcTimeNs coverage_start,
                                       core::UtcTimeNs coverage_end, std::span<const std::int64_t> timestamps_ns,
                                       std::span<const double> rates, std::string_view source_kind,
                                       std::string_view source_fingerprint);

    //! The temporary files of `write`: ".fxcp.<uuid>.tmp", read back by a
    //! sweep as drawn for some pack (".fxcp").
    [[nodiscard]] static core::TempNameScheme temp_name_scheme();

    //! The whole file, checked; FxcpFormatError on the first violated rule,
    //! core::OsError when the file cannot be read.
    [[nodiscard]] static FxcpPack read(const std::filesystem::path& path);

    //! The same checks over bytes already in memory.
    [[nodiscard]] static FxcpPack decode(std::span<const std::byte> bytes);
};

}  // namespace tav::instruments
