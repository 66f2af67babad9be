// setup/SimulationSchemaValidator.cpp
#include "setup/SimulationSchemaValidator.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "setup/simulation_schema_rules.hpp"

namespace tav::setup {
namespace schema_rules {
namespace {

using core::Json;
namespace codes = issue_codes;

constexpr std::array<std::string_view, 21> REQUIRED_KEYS{
    "session_version", "simulation_version", "symbol",           "mode",          "replay_mode",
    "selected_timeframe", "replay_current_index", "current_tick_index", "tick_replay_state",
    "candle_replay_state", "initial_deposit", "account_balance", "equity",        "open_trades",
    "closed_trades",   "pending_orders",     "history",          "journal",       "drawings",
    "indicators",      "workspace_state"};

constexpr std::array<std::string_view, 7> ARRAY_SECTIONS{"open_trades", "closed_trades", "pending_orders", "history",
                                                         "journal",     "drawings",      "indicators"};

struct CountLimit {
    std::string_view key;
    std::size_t limit;
};
constexpr std::array<CountLimit, 6> COUNT_LIMITS{{{"open_trades", MAX_POSITIONS},
                                                  {"closed_trades", MAX_HISTORY_RECORDS},
                                                  {"pending_orders", MAX_PENDING_ORDERS},
                                                  {"history", MAX_HISTORY_RECORDS},
                                                  {"drawings", MAX_DRAWINGS},
                                                  {"indicators", MAX_INDICATORS}}};

// The identities seen so far, to tell a repeated one: views of texts that
// outlive the check, in one open-addressing table sized up front for the
// most identities it will be given, so that an identity costs no allocation.
class SchemaIdentitySet {
public:
    explicit SchemaIdentitySet(std::size_t most) {
        std::size_t capacity = 16;
        while (capacity * 3 < most * 4) {
            capacity *= 2;
        }
        slots_.resize(capacity);
    }

    //! False when `text` (not empty) was there already.
    bool insert(std::string_view text) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
            std::string_view& slot = slots_[at];
            if (slot.data() == nullptr) {
                slot = text;
                return true;
            }
            if (slot == text) {
                return false;
            }
        }
    }

private:
    std::vector<std::string_view> slots_;  //!< a null data() marks an empty slot; a quarter at least stays empty
};

// One object element's findings for the domain checks, from the tree or
// from what a streamed array gave.
struct ElementFindings {
    std::size_t index;
    std::string_view identity;
    const Issues* issues;
};

class Checker {
public:
    Checker(const Json& document, const StreamedChecks* streamed)
        : doc_(document), streamed_(streamed), rules_(issues_) {}

    SimulationValidationResult run() {
        if (!doc_.is_object()) {
            add(codes::SCHEMA_MISMATCH, "$", "top-level JSON value must be an object");
            return SimulationValidationResult(std::move(issues_));
        }
        for (const auto key : REQUIRED_KEYS) {
            if (!doc_.contains(key)) {
                add(codes::MISSING_FIELD, std::string(key), "required field is missing");
            }
        }
        check_known_keys();
        check_resources();
        check_domain_state();
        return SimulationValidationResult(std::move(issues_));
    }

private:
    void add(std::string_view code, std::string path, std::string message) { rules_.add(code, std::move(path), std::move(message)); }

    [[nodiscard]] const StreamedSectionChecks* streamed(std::string_view key) const noexcept {
        return streamed_ != nullptr ? streamed_->find(key) : nullptr;
    }

    // ------------------------------------------------------------ known keys

    void check_version(const Json& object, std::string_view key, const std::string& path,
                       std::span<const int> supported) {
        const Json* value = core::find_key(object, key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_number_integer()) {
            add(codes::TYPE_MISMATCH, path, "must be an integer");
            return;
        }
        const bool known = !value->is_number_unsigned() || value->get<std::uint64_t>() <= INT64_MAX
                               ? std::find(supported.begin(), supported.end(), value->get<std::int64_t>()) !=
                                     supported.end()
                               : false;
        if (!known) {
            std::vector<int> sorted(supported.begin(), supported.end());
            std::sort(sorted.begin(), sorted.end());
            add(codes::UNSUPPORTED_VERSION, path,
                fmt::format("version {} is unsupported; supported version(s): {}", text_of(value),
                            fmt::join(sorted, ", ")));
        }
    }

    void check_text(const Json& object, std::string_view key, const std::string& path) {
        const Json* value = core::find_key(object, key);
        if (value == nullptr) {
            return;
        }
        if (!value->is_string()) {
            add(codes::TYPE_MISMATCH, path, "must be a string");
        } else if (trim(value->get_ref<const std::string&>()).empty()) {
            add(codes::RANGE_ERROR, path, "must not be empty");
        }
    }

    template <std::size_t N>
    void check_choice(const Json& object, std::string_view key, const std::string& path,
                      const std::array<std::string_view, N>& choices, bool required = false) {
        const Json* value = core::find_key(object, key);
        if (value == nullptr) {
            if (required) {
                add(codes::MISSING_FIELD, path, "required field is missing");
            }
            return;
        }
        if (!value->is_string()) {
            add(codes::TYPE_MISMATCH, path, "must be a string");
            return;
        }
        const auto& text = value->get_ref<const std::string&>();
        if (std::find(choices.begin(), choices.end(), text) == choices.end()) {
            std::vector<std::string_view> sorted(choices.begin(), choices.end());
            std::sort(sorted.begin(), sorted.end());
            add(codes::RANGE_ERROR, path, fmt::format("must be one of: {}", fmt::join(sorted, ", ")));
        }
    }

    void check_integer(const Json& object, std::string_view key, const std::string& path, std::int64_t minimum,
                       bool required = false) {
        const Json* value = core::find_key(object, key);
        if (value == nullptr) {
            if (required) {
                add(codes::MISSING_FIELD, path, "required field is missing");
            }
            return;
        }
        if (!value->is_number_integer()) {
            add(codes::TYPE_MISMATCH, path, "must be an integer");
            return;
        }
        // Unsigned values beyond the signed range are above every bound.
        if (!value->is_number_unsigned() && value->get<std::int64_t>() < minimum) {
            add(codes::RANGE_ERROR, path, fmt::format("must be at least {}", minimum));
        }
    }

    enum class Bound { NONE, GREATER, AT_LEAST };

    // A finite JSON number; `nullable` skips null.
    void check_number(const Json& object, std::string_view key, Bound bound, double limit, bool nullable) {
        const Json* value = core::find_key(object, key);
        if (value == nullptr || (nullable && value->is_null())) {
            return;
        }
        const std::string path(key);
        if (!value->is_number()) {
            add(codes::TYPE_MISMATCH, path, "must be a finite number");
            return;
        }
        const double number = value->get<double>();
        if (!std::isfinite(number)) {
            add(codes::CORRUPTED_DATA, path, "must be finite");
            return;
        }
        const std::string limit_text = fmt::format("{}", limit);
        if (bound == Bound::GREATER && !(number > limit)) {
            add(codes::RANGE_ERROR, path, "must be greater than " + limit_text);
        } else if (bound == Bound::AT_LEAST && number < limit) {
            add(codes::RANGE_ERROR, path, "must be at least " + limit_text);
        }
    }

    bool check_object(const Json& object, std::string_view key) {
        const Json* value = core::find_key(object, key);
        if (value == nullptr) {
            return false;
        }
        if (!value->is_object()) {
            add(codes::TYPE_MISMATCH, std::string(key), "must be an object");
            return false;
        }
        return true;
    }

    void check_known_keys() {
        check_version(doc_, "session_version", "session_version", SUPPORTED_SESSION_VERSIONS);
        check_text(doc_, "application_version", "application_version");
        check_version(doc_, "simulation_version", "simulation_version", SUPPORTED_SIMULATION_VERSIONS);
        check_text(doc_, "symbol", "symbol");
        check_choice(doc_, "mode", "mode", SIMULATION_MODES);
        check_choice(doc_, "replay_mode", "replay_mode", REPLAY_MODES);
        check_choice(doc_, "selected_timeframe", "selected_timeframe", TIMEFRAMES);
        check_integer(doc_, "replay_current_index", "replay_current_index", 0);
        check_integer(doc_, "current_tick_index", "current_tick_index", -1);
        check_number(doc_, "initial_deposit", Bound::GREATER, 0, false);
        check_number(doc_, "account_balance", Bound::NONE, 0, false);
        check_number(doc_, "equity", Bound::NONE, 0, false);
        if (check_object(doc_, "tick_replay_state")) {
            const Json& tick = doc_["tick_replay_state"];
            const Json* path = core::find_key(tick, "tick_csv_path");
            if (path == nullptr) {
                add(codes::MISSING_FIELD, "tick_replay_state.tick_csv_path", "required field is missing");
            } else if (!path->is_string()) {
                add(codes::TYPE_MISMATCH, "tick_replay_state.tick_csv_path", "must be a string");
            }
            check_integer(tick, "current_tick_index", "tick_replay_state.current_tick_index", -1, true);
        }
        if (check_object(doc_, "candle_replay_state")) {
            const Json& candle = doc_["candle_replay_state"];
            check_integer(candle, "current_bar", "candle_replay_state.current_bar", 0, true);
            check_choice(candle, "timeframe", "candle_replay_state.timeframe", TIMEFRAMES, true);
        }
        check_object(doc_, "workspace_state");
        for (const auto key : ARRAY_SECTIONS) {
            const Json* value = core::find_key(doc_, key);
            if (value == nullptr) {
                continue;
            }
            if (!value->is_array()) {
                add(codes::TYPE_MISMATCH, std::string(key), "must be an array");
                continue;
            }
            const auto not_an_object = [&](std::size_t i) {
                add(codes::TYPE_MISMATCH, fmt::format("{}[{}]", key, i), "array item must be an object");
            };
            if (const StreamedSectionChecks* section = streamed(key)) {
                for (const std::size_t i : section->non_objects) {
                    not_an_object(i);
                }
                continue;
            }
            for (std::size_t i = 0; i < value->size(); ++i) {
                if (!(*value)[i].is_object()) {
                    not_an_object(i);
                }
            }
        }
        const Json* speed = core::find_key(doc_, "replay_speed");
        if (speed == nullptr || !speed->is_string() || speed->get_ref<const std::string&>() != "MAX") {
            check_number(doc_, "replay_speed", Bound::GREATER, 0, true);
        }
        check_number(doc_, "account_leverage", Bound::AT_LEAST, 1, true);
        check_number(doc_, "margin_call_level", Bound::AT_LEAST, 0, true);
        check_number(doc_, "stop_out_level", Bound::AT_LEAST, 0, true);
        check_number(doc_, "risk_percent", Bound::AT_LEAST, 0, true);
        check_number(doc_, "lot_size", Bound::GREATER, 0, true);
        rules_.check_timestamp(core::find_key(doc_, "replay_current_timestamp"), "replay_current_timestamp");
    }

    // ------------------------------------------------------------ resources

    void check_resources() {
        for (const auto& [key, limit] : COUNT_LIMITS) {
            const Json* value = core::find_key(doc_, key);
            if (value == nullptr || !value->is_array()) {
                continue;
            }
            const StreamedSectionChecks* section = streamed(key);
            if ((section != nullptr ? section->count : value->size()) > limit) {
                add(codes::RESOURCE_LIMIT, std::string(key), "contains more than " + grouped(limit) + " items");
            }
        }
        // The top object's members in order; a streamed array's walk was made as it was read.
        for (const auto& [key, member] : doc_.get_ref<const Json::object_t&>()) {
            const WalkStep child{nullptr, key, 0, true};
            if (is_prohibited_key(key)) {
                add(codes::PRIVACY_VIOLATION, "$." + key,
                    "secret or unrelated private data is not permitted in simulation saves");
            }
            if (const StreamedSectionChecks* section = member.is_array() ? streamed(key) : nullptr) {
                issues_.insert(issues_.end(), section->walk_issues.begin(), section->walk_issues.end());
            } else if (member.is_structured() || member.is_string()) {
                walk(member, &child, 1, issues_);
            }
        }
    }

    // ------------------------------------------------------------ domain state

    // Calls `visit(findings)` for every object element of the array `key`, in order.
    template <class Visit>
    void each_element(std::string_view key, bool history, Visit&& visit) {
        const Json* elements = core::find_key(doc_, key);
        if (elements == nullptr || !elements->is_array()) {
            return;
        }
        if (const StreamedSectionChecks* section = streamed(key)) {
            static const Issues NONE;
            auto issues = section->domain_issues.begin();
            for (const auto& [index, identity] : section->identities) {
                while (issues != section->domain_issues.end() && issues->first < index) ++issues;
                const bool has_issues = issues != section->domain_issues.end() && issues->first == index;
                visit(ElementFindings{index, identity, has_issues ? &issues->second : &NONE});
            }
            return;
        }
        const auto& list = elements->get_ref<const Json::array_t&>();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_object()) {
                continue;
            }
            scratch_.clear();
            std::string_view identity;
            if (history) {
                identity = history_identity(list[i], kept_texts_);
            } else {
                element_path(path_, key, i);
                ValueRules rules(scratch_);
                if (key == "pending_orders") {
                    kept_texts_.push_back(rules.check_pending_order(list[i], path_));
                    identity = kept_texts_.back();
                } else {
                    identity = rules.check_trade(list[i], path_, kept_texts_);
                }
            }
            visit(ElementFindings{i, identity, &scratch_});
        }
    }

    std::size_t identity_count(std::string_view key) const {
        const Json* elements = core::find_key(doc_, key);
        if (elements == nullptr || !elements->is_array()) {
            return 0;
        }
        const StreamedSectionChecks* section = streamed(key);
        return section != nullptr ? section->identities.size() : elements->size();
    }

    // The identity's issue first, then the element's others.
    void add_element(std::string_view key, const ElementFindings& found, SchemaIdentitySet& seen,
                     std::string_view suffix, std::string_view missing, std::string_view repeated) {
        if (!missing.empty() || !repeated.empty()) {
            // The element's path is written only for an issue that names it.
            if (found.identity.empty()) {
                if (!missing.empty()) {
                    element_path(path_, key, found.index);
                    add(codes::MISSING_FIELD, path_ + std::string(suffix), std::string(missing));
                }
            } else if (!seen.insert(found.identity)) {
                element_path(path_, key, found.index);
                add(codes::CORRUPTED_DATA, path_ + std::string(suffix), std::string(repeated));
            }
        }
        issues_.insert(issues_.end(), found.issues->begin(), found.issues->end());
    }

    void check_domain_state() {
        SchemaIdentitySet trade_ids(identity_count("open_trades") + identity_count("closed_trades"));
        for (const std::string_view section : {std::string_view("open_trades"), std::string_view("closed_trades")}) {
            each_element(section, false, [&](const ElementFindings& found) {
                add_element(section, found, trade_ids, ".trade_id", "stable trade identity is required",
                            "duplicate stable trade identity");
            });
        }
        SchemaIdentitySet order_ids(identity_count("pending_orders"));
        each_element("pending_orders", false, [&](const ElementFindings& found) {
            add_element("pending_orders", found, order_ids, ".order_id", "stable order identity is required",
                        "duplicate stable order identity");
        });
        SchemaIdentitySet record_ids(identity_count("history"));
        each_element("history", true, [&](const ElementFindings& found) {
            if (!found.identity.empty()) {
                add_element("history", found, record_ids, ".record_id", {}, "duplicate stable history identity");
            }
        });
    }

    const Json& doc_;
    const StreamedChecks* streamed_;
    Issues issues_;
    ValueRules rules_;
    //! An element's own issues, gathered before its identity's is known.
    Issues scratch_;
    std::string path_;
    //! Identity texts that are not strings of the document (numbers and the like).
    std::deque<std::string> kept_texts_;
};

}  // namespace

const StreamedSectionChecks* StreamedChecks::find(std::string_view key) const noexcept {
    if (key == "open_trades") return open_trades;
    if (key == "closed_trades") return closed_trades;
    if (key == "pending_orders") return pending_orders;
    if (key == "history") return history;
    if (key == "journal") return journal;
    return nullptr;
}

SimulationValidationResult check_document(const Json& document, const StreamedChecks* streamed) {
    return Checker(document, streamed).run();
}

}  // namespace schema_rules

std::size_t simulation_array_limit(std::string_view key) noexcept {
    for (const auto& [limited, limit] : schema_rules::COUNT_LIMITS) {
        if (limited == key) return limit;
    }
    return 0;
}

SimulationValidationResult SimulationSchemaValidator::validate(const core::Json& document) const {
    return schema_rules::check_document(document);
}

}  // namespace tav::setup
