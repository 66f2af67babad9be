// journal/JournalCandidate.cpp
#include "journal/JournalCandidate.hpp"

namespace tav::journal {

namespace {

core::Json journal_candidate_optional_number(const std::optional<double>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

}  // namespace

ScreenshotStates default_screenshot_states() {
    ScreenshotStates states;
    for (const std::string_view key : SCREENSHOT_KEYS) states.emplace(std::string(key), SCREENSHOT_STATE_CAPTURE);
    return states;
}

bool JournalCandidate::holds_data() const {
    if (!trade_id.empty() || !symbol.empty() || !direction.empty() || !strategy.empty() || !mistake.empty() ||
        !remarks.empty()) {
        return true;
    }
    if (entry_price || stop_loss || take_profit || result_money || result_r || partial_realized) return true;
    for (const auto& [key, state] : screenshot_states) {
        if (state == SCREENSHOT_STATE_CAPTURED) return true;
    }
    return !screenshot_files.empty() || !screenshot_metadata.empty();
}

core::Json JournalCandidate::to_json() const {
    core::Json out = core::Json::object();
    out["trade_id"] = trade_id;
    out["order_number"] = order_number;
    out["symbol"] = symbol;
    out["direction"] = direction;
    out["entry_price"] = journal_candidate_optional_number(entry_price);
    out["stop_loss"] = journal_candidate_optional_number(stop_loss);
    out["take_profit"] = journal_candidate_optional_number(take_profit);
    out["result_money"] = journal_candidate_optional_number(result_money);
    out["result_r"] = journal_candidate_optional_number(result_r);
    out["result_label"] = result_label;
    out["partial_realized"] = journal_candidate_optional_number(partial_realized);
    out["strategy"] = strategy;
    out["mistake"] = mistake;
    out["remarks"] = remarks;
    core::Json states = core::Json::object();
    core::Json files = core::Json::object();
    core::Json metadata = core::Json::object();
    for (const std::string_view key_view : SCREENSHOT_KEYS) {
        const std::string key(key_view);
        if (const auto it = screenshot_states.find(key); it != screenshot_states.end()) states[key] = it->second;
        if (const auto it = screenshot_files.find(key); it != screenshot_files.end()) files[key] = it->second;
        if (const auto it = screenshot_metadata.find(key); it != screenshot_metadata.end()) {
            metadata[key] = it->second.to_json();
        }
    }
    out["screenshot_states"] = std::move(states);
    out["screenshot_files"] = std::move(files);
    out["screenshot_metadata"] = std::move(metadata);
    out["trade_status"] = trade_status;
    return out;
}

}  // namespace tav::journal
