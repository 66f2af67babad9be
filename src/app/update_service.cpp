// app/update_service.cpp
#include "app/update_service.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "app/shell_constants.hpp"

namespace tav::app {
namespace {

constexpr std::string_view WHITESPACE = " \t\n\r\f\v";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(WHITESPACE);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(WHITESPACE);
    return text.substr(first, last - first + 1);
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

[[noreturn]] void refuse_url() { throw UpdateCheckError(UpdateState::INVALID_MANIFEST, UNTRUSTED_URL_ERROR); }

//! A path character of a URL: unreserved, sub-delims, ":" "@" and "/"; "%" is
//! checked by the caller.
bool is_path_char(char c) {
    if (is_alpha(c) || is_digit(c)) {
        return true;
    }
    constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    return allowed.find(c) != std::string_view::npos;
}

//! A segment that, with "%2e" read as ".", is "." or "..".
bool is_dot_segment(std::string_view segment) {
    std::string decoded;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && lower_ascii(segment.substr(i + 1, 2)) == "2e") {
            decoded += '.';
            i += 2;
        } else {
            decoded += segment[i];
        }
    }
    return decoded == "." || decoded == "..";
}

void check_path(std::string_view path, std::string_view prefix) {
    if (prefix.empty() || path.substr(0, prefix.size()) != prefix) {
        refuse_url();
    }
    if (path.size() > prefix.size() && path[prefix.size()] != '/') {
        refuse_url();
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '%') {
            if (i + 2 >= path.size() || !is_hex(path[i + 1]) || !is_hex(path[i + 2])) {
                refuse_url();
            }
            i += 2;
        } else if (!is_path_char(c)) {
            refuse_url();
        }
    }
    std::size_t start = 1;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (is_dot_segment(path.substr(start, end - start))) {
            refuse_url();
        }
        start = end + 1;
    }
}

bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const auto n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (i + length > n) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

//! The trimmed text of an optional field; nothing when absent, null or empty.
//! A value of another kind throws `error`.
std::optional<std::string> optional_text(const core::Json& payload, std::string_view key, std::string_view error) {
    const auto* value = core::find_key(payload, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, error);
    }
    const auto text = trim(value->get_ref<const std::string&>());
    if (text.empty()) {
        return std::nullopt;
    }
    return std::string(text);
}

std::string required_text(const core::Json& payload, std::string_view key, std::string_view error) {
    const auto* value = core::find_key(payload, key);
    if (value == nullptr || !value->is_string()) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, error);
    }
    return std::string(trim(value->get_ref<const std::string&>()));
}

bool is_release_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const std::size_t i : {0U, 1U, 2U, 3U, 5U, 6U, 8U, 9U}) {
        if (!is_digit(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view update_state_name(UpdateState state) noexcept {
    switch (state) {
        case UpdateState::UP_TO_DATE: return "UP_TO_DATE";
        case UpdateState::UPDATE_AVAILABLE: return "UPDATE_AVAILABLE";
        case UpdateState::NETWORK_UNAVAILABLE: return "NETWORK_UNAVAILABLE";
        case UpdateState::SERVER_ERROR: return "SERVER_ERROR";
        case UpdateState::INVALID_MANIFEST: return "INVALID_MANIFEST";
        case UpdateState::UNSUPPORTED_RESPONSE: return "UNSUPPORTED_RESPONSE";
        case UpdateState::CHECK_FAILED: return "CHECK_FAILED";
    }
    return "CHECK_FAILED";
}

UpdateCheckError::UpdateCheckError(UpdateState state, std::string_view message)
    : core::ValueError(std::string(message)), state_(state) {}

SemanticVersion parse_semantic_version(std::string_view value) {
    const auto text = trim(value);
    std::array<std::int64_t, 3> parts{};
    std::size_t start = 0;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const auto end = index + 1 < parts.size() ? text.find('.', start) : text.size();
        if (end == std::string_view::npos) {
            throw UpdateCheckError(UpdateState::INVALID_MANIFEST, VERSION_FORMAT_ERROR);
        }
        const auto part = text.substr(start, end - start);
        const bool digits = !part.empty() && std::all_of(part.begin(), part.end(), is_digit);
        if (!digits || (part.size() > 1 && part.front() == '0')) {
            throw UpdateCheckError(UpdateState::INVALID_MANIFEST, VERSION_FORMAT_ERROR);
        }
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[index]);
        if (ec != std::errc{} || ptr != part.data() + part.size()) {
            throw UpdateCheckError(UpdateState::INVALID_MANIFEST, VERSION_FORMAT_ERROR);
        }
        start = end + 1;
    }
    return {parts[0], parts[1], parts[2]};
}

int compare_semantic_versions(std::string_view installed, std::string_view latest) {
    const auto a = parse_semantic_version(installed);
    const auto b = parse_semantic_version(latest);
    if (a < b) {
        return -1;
    }
    return a == b ? 0 : 1;
}

std::string trusted_tavrello_url(std::string_view value, std::string_view path_prefix, std::string_view approved_host) {
    if (approved_host.empty()) {
        refuse_url();
    }
    const auto scheme_end = value.find("://");
    if (scheme_end == std::string_view::npos || lower_ascii(value.substr(0, scheme_end)) != "https") {
        refuse_url();
    }
    const auto rest = value.substr(scheme_end + 3);
    if (rest.find_first_of("?#") != std::string_view::npos) {
        refuse_url();
    }
    const auto authority_end = std::min(rest.find('/'), rest.size());
    const auto authority = rest.substr(0, authority_end);
    const auto path = rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos || authority.find('[') != std::string_view::npos) {
        refuse_url();
    }
    auto host = authority;
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        if (authority.substr(colon + 1) != "443") {
            refuse_url();
        }
        host = authority.substr(0, colon);
    }
    const auto host_lower = lower_ascii(host);
    if (host_lower.empty() || host_lower != lower_ascii(approved_host)) {
        refuse_url();
    }
    check_path(path, path_prefix);
    return "https://" + host_lower + std::string(path);
}

bool open_release_url(std::string_view url, const std::function<bool(const std::string&)>& opener,
                      std::string_view approved_host) {
    try {
        const auto scheme_end = url.find("://");
        if (scheme_end == std::string_view::npos || !opener) {
            return false;
        }
        const auto rest = url.substr(scheme_end + 3);
        const auto slash = rest.find('/');
        const auto path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        std::string_view prefix;
        if (path.starts_with(DOWNLOAD_PATH_PREFIX)) {
            prefix = DOWNLOAD_PATH_PREFIX;
        } else if (path.starts_with(RELEASES_PATH_PREFIX)) {
            prefix = RELEASES_PATH_PREFIX;
        } else {
            return false;
        }
        const auto approved = trusted_tavrello_url(url, prefix, approved_host);
        return opener(approved);
    } catch (...) {
        return false;
    }
}

ReleaseManifest parse_release_manifest(const core::Json& payload, std::string_view approved_host) {
    if (!payload.is_object()) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, MANIFEST_ROOT_ERROR);
    }
    const auto* schema = core::find_key(payload, "schema_version");
    if (schema == nullptr || !(schema->is_number_integer() || schema->is_number_unsigned()) ||
        schema->get<std::int64_t>() != 1) {
        throw UpdateCheckError(UpdateState::UNSUPPORTED_RESPONSE, MANIFEST_SCHEMA_ERROR);
    }
    ReleaseManifest manifest;
    manifest.product = required_text(payload, "product", MANIFEST_PRODUCT_ERROR);
    if (manifest.product != PRODUCT_NAME) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, MANIFEST_PRODUCT_ERROR);
    }
    manifest.version = required_text(payload, "version", VERSION_FORMAT_ERROR);
    (void)parse_semantic_version(manifest.version);
    manifest.release_date = optional_text(payload, "release_date", RELEASE_DATE_ERROR);
    if (manifest.release_date && !is_release_date(*manifest.release_date)) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, RELEASE_DATE_ERROR);
    }
    const auto* download = core::find_key(payload, "download_url");
    if (download == nullptr || !download->is_string()) {
        refuse_url();
    }
    manifest.download_url =
        trusted_tavrello_url(download->get_ref<const std::string&>(), DOWNLOAD_PATH_PREFIX, approved_host);
    if (const auto notes = optional_text(payload, "release_notes_url", UNTRUSTED_URL_ERROR)) {
        manifest.release_notes_url = trusted_tavrello_url(*notes, RELEASES_PATH_PREFIX, approved_host);
    }
    const auto* available = core::find_key(payload, "download_available");
    if (available == nullptr || !available->is_boolean()) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, DOWNLOAD_AVAILABLE_ERROR);
    }
    manifest.download_available = available->get<bool>();
    manifest.minimum_supported_version = optional_text(payload, "minimum_supported_version", VERSION_FORMAT_ERROR);
    if (manifest.minimum_supported_version) {
        (void)parse_semantic_version(*manifest.minimum_supported_version);
    }
    return manifest;
}

core::Json decode_manifest_response(const ManifestResponse& response) {
    if (response.status != 200) {
        throw UpdateCheckError(UpdateState::SERVER_ERROR, "release endpoint answered with status " +
                                                              std::to_string(response.status));
    }
    if (lower_ascii(response.content_type).find("application/json") == std::string::npos) {
        throw UpdateCheckError(UpdateState::UNSUPPORTED_RESPONSE, NOT_JSON_ERROR);
    }
    if (response.body.size() > MAX_MANIFEST_BYTES) {
        throw UpdateCheckError(UpdateState::UNSUPPORTED_RESPONSE, MANIFEST_TOO_LARGE_ERROR);
    }
    if (!valid_utf8(response.body)) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, "release manifest is not valid UTF-8");
    }
    core::Json payload;
    try {
        payload = core::parse_json(response.body);
    } catch (const std::exception&) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, "release manifest is not valid JSON");
    }
    if (!payload.is_object()) {
        throw UpdateCheckError(UpdateState::INVALID_MANIFEST, MANIFEST_ROOT_ERROR);
    }
    return payload;
}

UpdateResult failed_update_result(UpdateState state, std::string_view installed_version) {
    UpdateResult result;
    result.state = state;
    result.installed_version = std::string(installed_version);
    return result;
}

UpdateResult check_for_updates(std::string_view installed_version, const ManifestFetcher& fetcher,
                               std::string_view approved_host) {
    try {
        (void)parse_semantic_version(installed_version);
        if (!fetcher) {
            return failed_update_result(UpdateState::NETWORK_UNAVAILABLE, installed_version);
        }
        const auto manifest = parse_release_manifest(fetcher(), approved_host);
        UpdateResult result;
        result.state = compare_semantic_versions(installed_version, manifest.version) < 0
                           ? UpdateState::UPDATE_AVAILABLE
                           : UpdateState::UP_TO_DATE;
        result.installed_version = std::string(installed_version);
        result.latest_version = manifest.version;
        result.manifest = manifest;
        return result;
    } catch (const UpdateCheckError& error) {
        return failed_update_result(error.state(), installed_version);
    } catch (...) {
        return failed_update_result(UpdateState::CHECK_FAILED, installed_version);
    }
}

}  // namespace tav::app
