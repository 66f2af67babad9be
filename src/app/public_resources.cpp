// app/public_resources.cpp
#include "app/public_resources.hpp"

#ifndef TAVRELLO_RELEASE_HOST
#define TAVRELLO_RELEASE_HOST ""
#endif

namespace tav::app {

std::string_view approved_release_host() noexcept { return TAVRELLO_RELEASE_HOST; }

std::string website_url(std::string_view host) { return host.empty() ? std::string{} : "https://" + std::string(host); }

std::string tutorials_url(std::string_view host) { return host.empty() ? std::string{} : website_url(host) + "/tutorials"; }

std::string support_url(std::string_view host) { return host.empty() ? std::string{} : website_url(host) + "/support"; }

std::string release_manifest_url(std::string_view host) {
    return host.empty() ? std::string{} : website_url(host) + "/releases/latest.json";
}

std::set<std::string> public_resource_urls(std::string_view host) {
    if (host.empty()) {
        return {};
    }
    return {website_url(host), tutorials_url(host), support_url(host)};
}

bool open_public_url(const std::string& url, const ResourceOpener& opener, std::string_view host) {
    try {
        if (!opener || !public_resource_urls(host).contains(url)) {
            return false;
        }
        return opener(url);
    } catch (...) {
        return false;
    }
}

}  // namespace tav::app
