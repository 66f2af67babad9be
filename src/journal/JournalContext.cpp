// journal/JournalContext.cpp
#include "journal/JournalContext.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <utility>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "core/UtcTime.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/journal_context.hpp"
#include "trading/TradeLevelMetrics.hpp"
#include "trading/cost_money.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"

namespace tav::journal {

namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Money of the journal, to the cent the account booked.
core::Decimal cents(double value) { return trading::account_money(value).value_or(core::Decimal()); }

// What the partial closes of a closed position booked before its final
// close; absent when it had none.
std::optional<double> partial_closes_realized(const trading::Trade& trade) {
    const std::span<const trading::PartialCloseEvent> events = trading::earlier_partial_closes(trade);
    if (events.empty()) return std::nullopt;
    core::Decimal sum;
    for (const trading::PartialCloseEvent& event : events) sum += trading::partial_close_net(event);
    return sum.to_double();
}

std::string restored_text(const core::Json& object, std::string_view name) {
    const core::Json* value = core::find_key(object, name);
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    return core::dump_json(*value);
}

std::optional<double> restored_number(const core::Json& object, std::string_view name) {
    const core::Json* value = core::find_key(object, name);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) {
        if (auto parsed = core::parse_double(value->get<std::string>())) return parsed;
    }
    throw JournalValueError("Journal candidate member '" + std::string(name) +
                            "' is not a number: " + core::dump_json(*value));
}

const core::Json& object_member(const core::Json& object, std::string_view name) {
    static const core::Json EMPTY = core::Json::object();
    const core::Json* value = core::find_key(object, name);
    return value != nullptr && value->is_object() ? *value : EMPTY;
}

std::string wall_clock_iso() {
    const auto now = std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
    return core::format_iso_utc(now, core::IsoPrecision::SECONDS);
}

}  // namespace

JournalContext::JournalContext(SymbolProvider symbol_provider) : symbol_provider_(std::move(symbol_provider)) {}

bool JournalContext::add_listener(const JournalCandidateListenerHandle& listener) {
    if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return false;
    listeners_.push_back(listener);
    (*listener)(candidate_);
    return true;
}

bool JournalContext::remove_listener(const JournalCandidateListenerHandle& listener) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void JournalContext::notify() {
    const std::vector<JournalCandidateListenerHandle> listeners = listeners_;
    for (const auto& listener : listeners) {
        const JournalCandidate copy = candidate_;
        (*listener)(copy);
    }
}

std::string JournalContext::provided_symbol() const { return symbol_provider_ ? symbol_provider_() : std::string(); }

void JournalContext::handle_trade_event(const trading::TradeLifecycleEvent& event) {
    if (!event.trade) return;
    switch (event.event_type) {
        case trading::LifecycleEventType::OPENED: update_from_trade_created(*event.trade); break;
        case trading::LifecycleEventType::CLOSED: update_from_trade_closed(*event.trade); break;
        case trading::LifecycleEventType::PARTIAL_CLOSED:
            update_from_partial_close(*event.trade, event.realized_money);
            break;
        default: break;
    }
}

void JournalContext::take_trade_identity(const trading::Trade& trade, bool keep_symbol) {
    candidate_.trade_id = trade.trade_id;
    candidate_.order_number = trade.visible_trade_id;
    candidate_.direction = trade.direction;
    candidate_.entry_price = trade.entry_price;
    candidate_.stop_loss = trade.stop_loss;
    candidate_.take_profit = trade.take_profit;
    if (!keep_symbol || candidate_.symbol.empty()) candidate_.symbol = provided_symbol();
}

void JournalContext::update_from_trade_created(const trading::Trade& trade) {
    candidate_ = JournalCandidate{};
    take_trade_identity(trade, false);
    journal_saved_ = false;
    notify();
}

void JournalContext::update_from_trade_closed(const trading::Trade& trade) {
    if (!candidate_.trade_id.empty() && candidate_.trade_id != trade.trade_id) update_from_trade_created(trade);
    take_trade_identity(trade, true);
    // The whole trade's result, its partial closes included, which stay on
    // record beside it.
    candidate_.result_money = cents(trade.profit).to_double();
    candidate_.result_r = trading::calculate_closed_trade_result_r(trade);
    candidate_.result_label = std::string(RESULT_LABEL_R);
    candidate_.partial_realized = partial_closes_realized(trade);
    candidate_.trade_status = std::string(TRADE_STATUS_CLOSED);
    journal_saved_ = false;
    notify();
}

void JournalContext::update_from_partial_close(const trading::Trade& trade, double realized_money) {
    if (!candidate_.trade_id.empty() && candidate_.trade_id != trade.trade_id) update_from_trade_created(trade);
    const double previous = candidate_.partial_realized.value_or(0.0);
    take_trade_identity(trade, true);
    const double sum = (cents(previous) + cents(realized_money)).to_double();
    candidate_.partial_realized = sum;
    candidate_.result_money = sum;
    candidate_.result_r.reset();
    candidate_.result_label = std::string(RESULT_LABEL_PARTIAL);
    candidate_.trade_status = trade.status.empty() ? std::string(TRADE_STATUS_OPEN) : upper(trade.status);
    journal_saved_ = false;
    notify();
}

void JournalContext::update_user_fields(const JournalUserFields& fields) {
    bool changed = false;
    if (fields.strategy) {
        candidate_.strategy = *fields.strategy;
        changed = true;
    }
    if (fields.mistake) {
        candidate_.mistake = *fields.mistake;
        changed = true;
    }
    if (fields.remarks) {
        candidate_.remarks = *fields.remarks;
        changed = true;
    }
    if (changed) journal_saved_ = false;
    notify();
}

void JournalContext::capture(std::string_view key, ScreenshotMetadataMap normalized,
                             const std::optional<std::string>& file_reference) {
    const std::string name(key);
    ScreenshotMetadata record;
    if (auto it = normalized.find(name); it != normalized.end()) {
        record = std::move(it->second);
    } else {
        record = ScreenshotMetadata{std::string(*screenshot_role(key)), std::string(UNKNOWN_TIMEFRAME),
                                    file_reference.value_or(std::string()), wall_clock_iso(), {}};
    }
    candidate_.screenshot_states[name] = std::string(SCREENSHOT_STATE_CAPTURED);
    if (!record.image.empty()) candidate_.screenshot_files[name] = record.image;
    candidate_.screenshot_metadata[name] = std::move(record);
    journal_saved_ = false;
    notify();
}

void JournalContext::mark_screenshot_captured(std::string_view screenshot_key,
                                              const std::optional<std::string>& file_reference,
                                              const std::optional<ScreenshotMetadata>& metadata) {
    if (!is_screenshot_key(screenshot_key)) return;
    ScreenshotFiles files;
    if (file_reference && !file_reference->empty()) files.emplace(std::string(screenshot_key), *file_reference);
    ScreenshotMetadataMap given;
    if (metadata) given.emplace(std::string(screenshot_key), *metadata);
    capture(screenshot_key, normalize_screenshot_metadata(given, files), file_reference);
}

void JournalContext::mark_screenshot_captured(std::string_view screenshot_key,
                                              const std::optional<std::string>& file_reference,
                                              const core::Json& metadata_object) {
    if (!is_screenshot_key(screenshot_key)) return;
    ScreenshotFiles files;
    if (file_reference && !file_reference->empty()) files.emplace(std::string(screenshot_key), *file_reference);
    core::Json given = core::Json::object();
    given[std::string(screenshot_key)] = metadata_object;
    capture(screenshot_key, normalize_screenshot_metadata(given, files), file_reference);
}

void JournalContext::reset_current_candidate() {
    candidate_ = JournalCandidate{};
    journal_saved_ = true;
    notify();
}

std::optional<core::Json> JournalContext::to_simulation_state() const {
    if (journal_saved_ || !candidate_.holds_data()) return std::nullopt;
    core::Json state = core::Json::object();
    state["journal_saved"] = false;
    state["candidate"] = candidate_.to_json();
    return state;
}

void JournalContext::restore_from_simulation_state(const core::Json& state) {
    if (!state.is_object() || state.empty()) {
        reset_current_candidate();
        return;
    }
    if (const core::Json* saved = core::find_key(state, "journal_saved");
        saved != nullptr && saved->is_boolean() && saved->get<bool>()) {
        reset_current_candidate();
        return;
    }
    const core::Json& stored = object_member(state, "candidate");
    JournalCandidate restored;
    restored.trade_id = restored_text(stored, "trade_id");
    restored.order_number = restored_text(stored, "order_number");
    restored.symbol = restored_text(stored, "symbol");
    restored.direction = restored_text(stored, "direction");
    restored.strategy = restored_text(stored, "strategy");
    restored.mistake = restored_text(stored, "mistake");
    restored.remarks = restored_text(stored, "remarks");
    restored.entry_price = restored_number(stored, "entry_price");
    restored.stop_loss = restored_number(stored, "stop_loss");
    restored.take_profit = restored_number(stored, "take_profit");
    restored.result_money = restored_number(stored, "result_money");
    restored.result_r = restored_number(stored, "result_r");
    restored.partial_realized = restored_number(stored, "partial_realized");
    restored.result_label = restored_text(stored, "result_label");
    if (restored.result_label.empty()) restored.result_label = std::string(RESULT_LABEL_R);
    restored.trade_status = upper(restored_text(stored, "trade_status"));
    if (restored.trade_status.empty()) restored.trade_status = std::string(TRADE_STATUS_OPEN);

    const core::Json& states = object_member(stored, "screenshot_states");
    for (const std::string_view key : SCREENSHOT_KEYS) {
        const core::Json* value = core::find_key(states, key);
        const bool captured = value != nullptr && value->is_string() && value->get<std::string>() == "Captured";
        restored.screenshot_states[std::string(key)] =
            std::string(captured ? SCREENSHOT_STATE_CAPTURED : SCREENSHOT_STATE_CAPTURE);
    }

    // A capture later writes to a restored reference as it stands, so only
    // references into a journal's screenshot folder survive the restore: a
    // hand-edited "MyJournal.ovj" would otherwise let a PNG replace the journal.
    std::vector<std::pair<std::string, std::string>> dropped;
    ScreenshotFiles files;
    for (const auto& [key, value] : object_member(stored, "screenshot_files").items()) {
        if (!is_screenshot_key(key)) continue;
        std::string text = value.is_null() ? std::string() : value.is_string() ? value.get<std::string>()
                                                                                : core::dump_json(value);
        if (text.empty()) continue;
        if (!is_journal_screenshot_reference(text)) {
            dropped.emplace_back(key, std::move(text));
            continue;
        }
        files.emplace(key, std::move(text));
    }
    ScreenshotMetadataMap metadata = normalize_screenshot_metadata(object_member(stored, "screenshot_metadata"), files);
    for (auto it = metadata.begin(); it != metadata.end();) {
        if (!it->second.image.empty() && !is_journal_screenshot_reference(it->second.image)) {
            dropped.emplace_back(it->first, it->second.image);
            files.erase(it->first);
            it = metadata.erase(it);
            continue;
        }
        if (!it->second.image.empty()) files[it->first] = it->second.image;
        ++it;
    }
    for (const auto& [key, reference] : dropped) {
        if (!files.contains(key)) restored.screenshot_states[key] = std::string(SCREENSHOT_STATE_CAPTURE);
        core::get_logger("journal_context")
            ->warn("Dropped screenshot reference outside the journal screenshot folder: {}", reference);
    }
    restored.screenshot_files = std::move(files);
    restored.screenshot_metadata = std::move(metadata);

    candidate_ = std::move(restored);
    journal_saved_ = false;
    notify();
}

}  // namespace tav::journal
