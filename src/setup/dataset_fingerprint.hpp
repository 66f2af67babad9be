// setup/dataset_fingerprint.hpp
//
// A bounded-read identity of an immutable dataset file: SHA-256 over the
// algorithm name, the size in decimal digits, the first MiB and (for files
// above one MiB) the last MiB. Reads at most 2 MiB whatever the file's size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tav::setup {

inline constexpr std::string_view DATASET_FINGERPRINT_ALGORITHM = "sha256-sampled-v1";
inline constexpr std::size_t DATASET_FINGERPRINT_SAMPLE_BYTES = 1'048'576;

//! "sha256-sampled-v1:<size>:<64 lower-case hex digits>". Throws
//! SimulationIOError "Replay dataset could not be fingerprinted: <path>".
[[nodiscard]] std::string dataset_fingerprint(const std::filesystem::path& path);

}  // namespace tav::setup
