// app/public_resources.hpp
//
// The product website's approved destinations and the one way to open them.
// The website host is a build setting (TAVRELLO_RELEASE_HOST); a build
// without it has no approved destination at all, so every help address is
// refused and the update check reports the network as unavailable.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace tav::app {

//! Opens a URL (or a file path) and reports whether it worked.
using ResourceOpener = std::function<bool(const std::string&)>;

//! What the website entries say (as their tooltip, or when asked) in a build without a host.
inline constexpr const char* NO_WEBSITE_CONFIGURED_TEXT = "No website is configured for this build.";

//! The product website's host as built in; empty when the build has none.
[[nodiscard]] std::string_view approved_release_host() noexcept;

//! "https://{host}", no trailing slash; empty for an empty host.
[[nodiscard]] std::string website_url(std::string_view host = approved_release_host());
[[nodiscard]] std::string tutorials_url(std::string_view host = approved_release_host());
[[nodiscard]] std::string support_url(std::string_view host = approved_release_host());
//! "https://{host}/releases/latest.json"; empty for an empty host.
[[nodiscard]] std::string release_manifest_url(std::string_view host = approved_release_host());

//! The three destinations as exact texts; empty for an empty host.
[[nodiscard]] std::set<std::string> public_resource_urls(std::string_view host = approved_release_host());

//! Calls `opener` only for an approved destination, compared as exact text;
//! true only when it did and the opener reported success. Never throws.
[[nodiscard]] bool open_public_url(const std::string& url, const ResourceOpener& opener,
                                   std::string_view host = approved_release_host());

}  // namespace tav::app
