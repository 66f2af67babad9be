// The update server's answer: the response's body as the decoder checks it
// (size, strict UTF-8, a JSON object), then the release manifest field by
// field. Every input ends in a manifest or in the check's own error; the whole
// check on the same body never throws, whatever the manifest says.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/update_service.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"

namespace {

constexpr std::string_view UPDATE_FUZZ_HOST = "tavrello.example";

void write_update_seeds(const std::filesystem::path& folder) {
    const tav::core::Json manifest{{"schema_version", 1},
                                   {"product", "Tavrello"},
                                   {"version", "1.0.10"},
                                   {"release_date", "2026-05-01"},
                                   {"download_url", "https://tavrello.example/download/windows"},
                                   {"release_notes_url", "https://tavrello.example/releases/1.0.10"},
                                   {"download_available", true},
                                   {"minimum_supported_version", "1.0.0"}};
    tav::fuzz::write_seed(folder / "manifest.json", tav::core::dump_json(manifest));
    tav::core::Json refused = manifest;
    refused["download_url"] = "https://elsewhere.example/download/windows";
    tav::fuzz::write_seed(folder / "untrusted.json", tav::core::dump_json(refused));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_update_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav::app;
    ManifestResponse response;
    response.status = 200;
    response.content_type = "application/json";
    response.body = std::string(tav::fuzz::as_text(data, size).substr(0, MAX_MANIFEST_BYTES + 1));
    tav::fuzz::allow_errors<UpdateCheckError>([&] {
        const tav::core::Json payload = decode_manifest_response(response);
        const ReleaseManifest manifest = parse_release_manifest(payload, UPDATE_FUZZ_HOST);
        (void)compare_semantic_versions("1.0.1", manifest.version);
        (void)check_for_updates("1.0.1", [&] { return payload; }, UPDATE_FUZZ_HOST);
    });
    return 0;
}
