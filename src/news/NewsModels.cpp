#include "news/NewsModels.hpp"

#include <algorithm>
#include <cstdio>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

bool ProviderInfo::has_capability(std::string_view word) const noexcept {
    return std::find(capabilities.begin(), capabilities.end(), word) != capabilities.end();
}

std::string DatabaseInfo::status_text() const {
    return installed ? "Installed" : "Not Installed";
}

std::string DatabaseInfo::coverage_text() const {
    if (!coverage_start || !coverage_end) {
        return "-";
    }
    return format_date(*coverage_start) + " to " + format_date(*coverage_end);
}

std::string DatabaseInfo::event_count_text() const {
    return event_count ? core::group_thousands(std::to_string(*event_count)) : "-";
}

std::string DatabaseInfo::last_updated_text() const {
    return last_updated ? core::format_iso_utc(*last_updated) : "-";
}

std::string DatabaseInfo::database_size_text() const {
    if (!database_size_bytes) {
        return "-";
    }
    const std::uintmax_t size = *database_size_bytes;
    if (size < 1024) {
        return std::to_string(size) + " B";
    }
    char text[48];
    if (size < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(size) / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(size) / (1024.0 * 1024.0));
    }
    return text;
}

std::string DatabaseInfo::schema_version_text() const {
    return schema_version && !schema_version->empty() ? *schema_version : "-";
}

std::string DatabaseInfo::validation_status_text() const {
    return validation_status.empty() ? "-" : title_case(validation_status);
}

ProviderConfiguration ProviderConfiguration::from_provider_info(const ProviderInfo& info, bool enabled, int priority,
                                                                bool requires_authentication,
                                                                const core::Json& settings) {
    ProviderConfiguration configuration;
    configuration.name = info.name;
    configuration.enabled = enabled;
    configuration.priority = priority;
    configuration.capabilities = info.capabilities;
    configuration.supports_historical_download = info.supports_historical_download;
    configuration.supports_incremental_update = info.supports_incremental_download;
    configuration.requires_authentication = requires_authentication;
    configuration.supports_offline = info.has_capability("offline-fixture");
    configuration.provider_version = info.version;
    configuration.settings = settings.is_null() ? core::Json::object() : settings;
    return configuration;
}

}  // namespace tav::news
