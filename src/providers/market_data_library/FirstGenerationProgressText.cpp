// providers/market_data_library/FirstGenerationProgressText.cpp
#include "providers/market_data_library/FirstGenerationProgressText.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "providers/provider_sdk/MetadataNumbers.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::providers {
namespace {

std::string text_of(const core::Json& mapping, std::string_view key) {
    const auto found = mapping.find(key);
    if (found == mapping.end() || found->is_null()) {
        return {};
    }
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::int64_t whole_of(const core::Json& mapping, std::string_view key) {
    const auto found = mapping.find(key);
    return found == mapping.end() ? 0 : json_whole_number(*found).value_or(0);
}

bool has(const core::Json& mapping, std::string_view key) {
    const auto found = mapping.find(key);
    return found != mapping.end() && !found->is_null();
}

std::string hour_label(const core::Json& mapping, std::string_view timezone) {
    const std::string current = text_of(mapping, "current_time");
    if (current.empty()) {
        return {};
    }
    try {
        return storage::replay_display_text(storage::TimeValue(current), timezone, "%Y-%m-%d %H:00");
    } catch (...) {
        return {};
    }
}

}  // namespace

std::string first_generation_status_text(const core::Json& mapping, std::string_view timezone) {
    const std::string stage = text_of(mapping, "stage");
    const std::string hour = hour_label(mapping, timezone);
    const auto downloading = [&] { return hour.empty() ? std::string("Downloading...") : "Downloading " + hour + "..."; };
    std::string text;
    if (stage == "planning") {
        text = "Planning download...";
    } else if (stage == "connecting") {
        text = "Connecting...";
    } else if (stage == "waiting_for_response") {
        text = "Waiting for Dukascopy...";
    } else if (stage == "server_busy") {
        const std::int64_t cooldown = whole_of(mapping, "global_cooldown_seconds");
        text = cooldown > 0 ? "Server Busy - retrying in " + std::to_string(cooldown) + "s" : "Server Busy - retrying...";
    } else if (stage == "retrying") {
        text = has(mapping, "attempt") ? "Retrying (Attempt " + text_of(mapping, "attempt") + "/3)..." : "Retrying...";
    } else if (stage == "downloading") {
        text = downloading();
    } else if (stage == "decompressing") {
        text = "Decompressing...";
    } else if (stage == "parsing") {
        text = "Parsing ticks...";
    } else if (stage == "post_processing") {
        text = "Download complete - processing data...";
    } else if (stage == "finalizing") {
        text = "Finalizing...";
    } else if (stage == "writing_vaza" || stage == "writing dataset") {
        text = "Writing dataset...";
    } else if (stage == "validating_and_publishing") {
        text = "Validating and publishing...";
    } else if (stage == "writing_csv") {
        text = "Writing CSV...";
    } else if (stage == "verifying") {
        text = "Verifying...";
    } else if (stage == "completed") {
        text = "Completed";
    } else if (stage == "partial") {
        text = "Incomplete - valid data saved; resume required.";
    } else if (stage == "already_up_to_date") {
        text = "No download required.";
    } else if (stage == "cancelling") {
        text = "Cancelling...";
    } else if (stage == "cancelled") {
        text = "Download cancelled.";
    } else if (!hour.empty()) {
        text = downloading();
    } else {
        text = whole_of(mapping, "percent") <= 0 ? "Preparing Download..." : "Downloading...";
    }

    const std::string network = text_of(mapping, "network_status");
    if ((network == "Busy" || network == "Slow" || network == "Degraded") && stage != "partial" &&
        stage != "completed" && stage != "verifying") {
        std::vector<std::string> parts;
        const std::int64_t workers = whole_of(mapping, "active_worker_count");
        const std::int64_t most = whole_of(mapping, "max_worker_count");
        if (workers != 0 && most != 0) {
            parts.push_back("Workers " + std::to_string(workers) + "/" + std::to_string(most));
        }
        if (const auto retries = whole_of(mapping, "retry_queue_depth"); retries > 0) {
            parts.push_back("Retries " + std::to_string(retries));
        }
        if (const auto busy = whole_of(mapping, "http_503_count"); busy > 0) {
            parts.push_back("503 " + std::to_string(busy));
        }
        if (const auto timeouts = whole_of(mapping, "timeout_count"); timeouts > 0) {
            parts.push_back("Timeouts " + std::to_string(timeouts));
        }
        if (!parts.empty()) {
            text += " (" + network + ": ";
            for (std::size_t i = 0; i < parts.size(); ++i) {
                text += (i == 0 ? "" : ", ") + parts[i];
            }
            text += ")";
        }
    }
    return text;
}

}  // namespace tav::providers
