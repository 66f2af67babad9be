// app/update_service.hpp
//
// The update check's model: the release manifest, strict semantic versions,
// the approved release URLs, the decoding of the manifest response and the
// seven result states. Nothing here links Qt or touches the network; the
// fetch itself (update_check.hpp) hands its outcome to these functions, and
// tests drive them with plain values.
//
// Nothing is ever downloaded or run: the manifest is data, validated field
// by field, and its URLs are opened only in the browser, only when they name
// the approved host under "/download" or "/releases".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Errors.hpp"
#include "core/Json.hpp"

namespace tav::app {

inline constexpr double UPDATE_REQUEST_TIMEOUT_SECONDS = 8.0;
inline constexpr int UPDATE_REQUEST_TIMEOUT_MS = 8000;
inline constexpr std::size_t MAX_MANIFEST_BYTES = 65536;
inline constexpr std::string_view RELEASE_MANIFEST_PATH = "/releases/latest.json";
inline constexpr std::string_view DOWNLOAD_PATH_PREFIX = "/download";
inline constexpr std::string_view RELEASES_PATH_PREFIX = "/releases";

inline constexpr std::string_view VERSION_FORMAT_ERROR = "version must use major.minor.patch numeric semantics";
inline constexpr std::string_view UNTRUSTED_URL_ERROR = "release URL is not an approved Tavrello HTTPS destination";
inline constexpr std::string_view MANIFEST_ROOT_ERROR = "manifest root must be an object";
inline constexpr std::string_view MANIFEST_SCHEMA_ERROR = "release manifest schema is unsupported";
inline constexpr std::string_view MANIFEST_PRODUCT_ERROR = "manifest product is unsupported";
inline constexpr std::string_view RELEASE_DATE_ERROR = "release_date must use YYYY-MM-DD";
inline constexpr std::string_view DOWNLOAD_AVAILABLE_ERROR = "download_available must be boolean";
inline constexpr std::string_view NOT_JSON_ERROR = "release endpoint did not return JSON";
inline constexpr std::string_view MANIFEST_TOO_LARGE_ERROR = "release manifest exceeds the maximum supported size";

enum class UpdateState {
    UP_TO_DATE,
    UPDATE_AVAILABLE,
    NETWORK_UNAVAILABLE,
    SERVER_ERROR,
    INVALID_MANIFEST,
    UNSUPPORTED_RESPONSE,
    CHECK_FAILED,
};

//! The state's name as text ("UP_TO_DATE", ...).
[[nodiscard]] std::string_view update_state_name(UpdateState state) noexcept;

//! A failure of the check that ends in `state`; `what()` is the fixed message.
class UpdateCheckError : public core::ValueError {
public:
    UpdateCheckError(UpdateState state, std::string_view message);
    [[nodiscard]] UpdateState state() const noexcept { return state_; }

private:
    UpdateState state_;
};

struct SemanticVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

struct ReleaseManifest {
    std::string product;
    std::string version;
    std::optional<std::string> release_date;
    std::string download_url;
    std::optional<std::string> release_notes_url;
    bool download_available = false;
    std::optional<std::string> minimum_supported_version;
    friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

struct UpdateResult {
    UpdateState state = UpdateState::CHECK_FAILED;
    std::string installed_version;
    std::optional<std::string> latest_version;
    std::optional<ReleaseManifest> manifest;
};

//! "1.0.10" → {1, 0, 10}; white space at both ends is ignored. Throws
//! UpdateCheckError(INVALID_MANIFEST, VERSION_FORMAT_ERROR) for anything that is
//! not three dot-separated numbers without leading zeros.
[[nodiscard]] SemanticVersion parse_semantic_version(std::string_view value);

//! −1 when `installed` is older than `latest`, 0 when equal, 1 when newer.
[[nodiscard]] int compare_semantic_versions(std::string_view installed, std::string_view latest);

//! The approved URL re-assembled from its parts ("https://host/path"), or an
//! UpdateCheckError(INVALID_MANIFEST, UNTRUSTED_URL_ERROR). Approved: scheme
//! https, the host equal to `approved_host` (letter case aside), no port or
//! 443, no user information, query or fragment, and a path that is the prefix
//! or the prefix followed by "/", with no "." or ".." segment. An empty
//! approved host approves nothing.
[[nodiscard]] std::string trusted_tavrello_url(std::string_view value, std::string_view path_prefix,
                                               std::string_view approved_host);

//! Opens a download or release-notes URL with `opener` when it is approved;
//! false, without raising, when it is refused or the opener fails or throws.
[[nodiscard]] bool open_release_url(std::string_view url, const std::function<bool(const std::string&)>& opener,
                                    std::string_view approved_host);

//! Validates the manifest object in the documented order; the first failure
//! throws its UpdateCheckError.
[[nodiscard]] ReleaseManifest parse_release_manifest(const core::Json& payload, std::string_view approved_host);

//! What the server answered: enough to decide every state.
struct ManifestResponse {
    int status = 0;
    std::string content_type;
    //! At most MAX_MANIFEST_BYTES + 1 bytes: the reader stops past the limit.
    std::string body;
};

//! Status, content type, size, strict UTF-8 and JSON object, in that order;
//! the decoded object, or the UpdateCheckError of the first failure.
[[nodiscard]] core::Json decode_manifest_response(const ManifestResponse& response);

//! Fetches the decoded manifest object; throws UpdateCheckError (or anything,
//! which becomes CHECK_FAILED).
using ManifestFetcher = std::function<core::Json()>;

//! The whole check for one fetch; never throws.
[[nodiscard]] UpdateResult check_for_updates(std::string_view installed_version, const ManifestFetcher& fetcher,
                                             std::string_view approved_host);

//! The result of a fetch that never produced a manifest (`state` names why).
[[nodiscard]] UpdateResult failed_update_result(UpdateState state, std::string_view installed_version);

}  // namespace tav::app
