// setup/SavedSimulationRecords.cpp
#include "setup/SavedSimulationRecords.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "core/FreshColumns.hpp"
#include "setup/SimulationEngineRestore.hpp"
#include "setup/SimulationSchemaValidator.hpp"
#include "trading/PositionManager.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/cost_allocation_reading.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/history/trade_record_reading.hpp"
#include "trading/orders/PendingOrderManager.hpp"
#include "trading/trade_state.hpp"

namespace tav::setup {

using core::Json;

class SavedSimulationRecords::Section final : public core::JsonArraySink {
public:
    enum class Kind { TRADES, PENDING_ORDERS, HISTORY, JOURNAL };

    Section(Kind kind, std::string_view key, std::size_t limit, StreamedJournalReader* journal = nullptr)
        : kind_(kind), key_(key), limit_(limit), journal_(journal) {}

    void begin() override {
        reset();
        active_ = true;
    }
    void discard() override {
        reset();
        active_ = false;
    }

    bool element(core::JsonCursor& cursor) override {
        // What the checks keep of the element counts against the load's
        // memory budget: a hostile array of tiny elements would otherwise
        // pile up identities and issues without bound. The records kept are
        // bounded by the count limit.
        const std::size_t kept_before = kept_check_bytes() + kept_entry_bytes();
        const bool read = read_element(cursor);
        cursor.charge(kept_check_bytes() + kept_entry_bytes() - kept_before);
        return read;
    }

    bool read_element(core::JsonCursor& cursor) {
        const std::size_t index = checks_.count++;
        const bool keeping = !failure_ && index < limit_;
        if (kind_ == Kind::JOURNAL && cursor.peek() == '{') {
            // An entry in the journal's written form goes straight to its reader.
            journal_index_ = index;
            if (journal_->read_written(cursor, journal_rules())) return true;
            if (cursor.failed()) return false;
            cursor.restart();
        }
        if (keeping && kind_ == Kind::HISTORY) {
            const std::size_t start = cursor.offset();
            trading::TradeRecord& record = history_.emplace_back();
            switch (trading::read_plain_trade_record(cursor, record, MAX_STRING_LENGTH)) {
                case trading::StoredRecordReading::READ:
                    // Its other members are known keys, and no text is too long.
                    schema_rules::walk_element_member(record.spread_snapshot, key_, index, "spread_snapshot",
                                                      checks_.walk_issues);
                    if (index == 0) reserve_like_the_first(cursor, start);
                    return true;
                case trading::StoredRecordReading::BAD_TEXT: return false;
                case trading::StoredRecordReading::OTHER_FORM: history_.pop_back(); break;
            }
        }
        if (kind_ == Kind::TRADES) {
            const std::size_t start = cursor.offset();
            switch (read_trade_form(cursor, index, keeping)) {
                case FormReading::READ:
                    if (index == 0) reserve_trades_like_the_first(cursor, start);
                    return true;
                case FormReading::BAD_TEXT: return false;
                case FormReading::OTHER_FORM: break;
            }
        }
        Json element;
        if (!cursor.value(element)) return false;
        schema_rules::walk_element(element, key_, index, checks_.walk_issues);
        if (!element.is_object()) {
            checks_.non_objects.push_back(index);
            return true;
        }
        if (kind_ == Kind::JOURNAL) {
            journal_->take_tree(element);
            return true;
        }
        check(element, index);
        if (keeping) keep(element);
        return true;
    }

    [[nodiscard]] const schema_rules::StreamedSectionChecks* checks() const noexcept {
        return active_ ? &checks_ : nullptr;
    }
    [[nodiscard]] std::size_t count() const noexcept { return checks_.count; }
    //! The findings and identities given back, the count kept: once the
    //! document's check has read them, nothing does again, and a long list
    //! held an identity text for each of its elements.
    void release_checks() noexcept {
        std::vector<std::size_t>().swap(checks_.non_objects);
        schema_rules::Issues().swap(checks_.walk_issues);
        std::vector<std::pair<std::size_t, std::string>>().swap(checks_.identities);
        std::vector<std::pair<std::size_t, schema_rules::Issues>>().swap(checks_.domain_issues);
        check_bytes_ = 0;
        counted_identities_ = 0;
        counted_walk_findings_ = 0;
        counted_domain_ = 0;
        counted_non_objects_ = 0;
    }

    //! Raises the error the restore of the tree would have met.
    void raise_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }
    //! Once per load.
    void take() {
        if (taken_) throw core::RuntimeError("The records of a loaded simulation were restored already");
        taken_ = true;
    }

    //! The trades kept in the order of their elements, taken: each form read
    //! without a tree becomes its record now, the first error raised as the
    //! restore of the tree raises it. The records made from forms stand side
    //! by side in one block, its pages huge where the kernel allows, so that
    //! a long list of closed trades does not fault its memory in page by
    //! page; each record shares the block's ownership.
    [[nodiscard]] std::vector<std::shared_ptr<trading::Trade>> take_trades() {
        std::vector<std::shared_ptr<trading::Trade>> out;
        out.reserve(trades_.size());
        auto block = std::make_shared<std::vector<trading::Trade>>();
        block->reserve(forms_.size());  // never grows past it: the records keep their places
        core::advise_huge_pages(block->data(), forms_.size() * sizeof(trading::Trade));
        std::size_t form = 0;
        for (std::shared_ptr<trading::Trade>& trade : trades_) {
            if (trade) {
                out.push_back(std::move(trade));
            } else {
                // Made in its slot: a record is some two kilobytes of fields.
                trading::Trade& record = block->emplace_back();
                forms_.trade_into(form, record);
                forms_.release_through(form++);  // the forms do not stand beside all the records
                out.push_back(std::shared_ptr<trading::Trade>(block, &record));
            }
        }
        raise_failure();
        trades_ = {};
        forms_.clear();
        return out;
    }

    std::vector<Json> order_forms_;
    std::vector<trading::TradeRecord> history_;

private:
    enum class FormReading { READ, OTHER_FORM, BAD_TEXT };

    // The checks' slot of each form key, or -1 for a key they do not read.
    static const std::array<int, trading::TRADE_FORM_KEY_COUNT>& check_slots() {
        static const std::array<int, trading::TRADE_FORM_KEY_COUNT> slots = [] {
            std::array<int, trading::TRADE_FORM_KEY_COUNT> out{};
            out.fill(-1);
            const auto keys = schema_rules::trade_check_keys();
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (const auto key = trading::trade_form_key(keys[i])) {
                    out[static_cast<std::size_t>(*key)] = static_cast<int>(i);
                }
            }
            return out;
        }();
        return slots;
    }

    // Whether any form key is one the walk refuses (none is; asked once).
    static bool form_key_prohibited(trading::TradeFormKey key) {
        static const std::array<bool, trading::TRADE_FORM_KEY_COUNT> prohibited = [] {
            std::array<bool, trading::TRADE_FORM_KEY_COUNT> out{};
            for (std::size_t i = 0; i < out.size(); ++i) {
                out[i] = schema_rules::is_prohibited_key(
                    trading::trade_form_key_text(static_cast<trading::TradeFormKey>(i)));
            }
            return out;
        }();
        return prohibited[static_cast<std::size_t>(key)];
    }

    FormReading other_form(core::JsonCursor& cursor) {
        forms_.drop_form();
        if (cursor.failed()) return FormReading::BAD_TEXT;
        cursor.restart();
        return FormReading::OTHER_FORM;
    }

    // A trade object read member by member, without its tree: its members
    // go to the checks as the tree's values would, and the members the
    // record is made of into `forms_`. What the walk would find anything in
    // (a prohibited key, a text beyond the length limit, a nested value with
    // a finding of its own), a repeated key and an empty object are another
    // form, read as a tree.
    FormReading read_trade_form(core::JsonCursor& cursor, std::size_t index, bool keeping) {
        if (cursor.peek() != '{') return FormReading::OTHER_FORM;
        if (!cursor.enter_object()) return FormReading::BAD_TEXT;
        if (keeping) forms_.begin_form();
        const auto& slots = check_slots();
        std::array<const Json*, CHECKED_KEYS> checked{};
        std::bitset<trading::TRADE_FORM_KEY_COUNT> seen;
        std::size_t moved = 0;
        std::size_t expected = 0;
        bool any = false;
        std::string_view key;
        while (cursor.next_key(key)) {
            any = true;
            const std::optional<trading::TradeFormKey> known = trading::trade_form_key(key, expected);
            if (!known) {
                if (!ignored_member(cursor, key, index)) return other_form(cursor);
                continue;
            }
            const auto at = static_cast<std::size_t>(*known);
            if (seen.test(at) || form_key_prohibited(*known)) return other_form(cursor);
            seen.set(at);
            expected = at + 1;
            const int slot = slots[at];
            Json* scratch = slot >= 0 ? &scratch_[static_cast<std::size_t>(slot)] : nullptr;
            const char next = cursor.peek();
            if (next == '"') {
                std::string_view text;
                if (!cursor.string(text)) return other_form(cursor);
                if (text.size() > MAX_STRING_LENGTH) return other_form(cursor);
                if (keeping) forms_.add_text(*known, text);
                if (scratch != nullptr) {
                    if (scratch->is_string()) {
                        scratch->get_ref<std::string&>().assign(text);
                    } else {
                        *scratch = std::string(text);
                    }
                }
            } else if (next == '-' || next == 'N' || next == 'I' || (next >= '0' && next <= '9')) {
                core::JsonNumber number;
                if (!cursor.number(number)) return other_form(cursor);
                if (keeping) forms_.add_number(*known, number);
                if (scratch != nullptr) {
                    switch (number.kind) {
                        case core::JsonNumber::Kind::UNSIGNED: *scratch = number.unsigned_value; break;
                        case core::JsonNumber::Kind::INTEGER: *scratch = number.integer; break;
                        case core::JsonNumber::Kind::FLOAT: *scratch = number.real; break;
                    }
                }
            } else if (next == '{' && *known == trading::TradeFormKey::TRADE_COST_ALLOCATION && scratch == nullptr &&
                       ledger_keys_allowed()) {
                // The ledger is the largest member: made straight from the text, without its tree.
                trading::TradeCostAllocation ledger;
                if (!trading::read_stored_cost_allocation(cursor, ledger, ledger_rules(index))) {
                    return other_form(cursor);
                }
                if (keeping) {
                    forms_.add_cost_allocation(core::SharedValue<trading::TradeCostAllocation>::make(std::move(ledger)));
                }
            } else if ((next == '{' || next == '[') && scratch == nullptr && cursor.empty_container()) {
                if (keeping) forms_.add_empty(*known, next == '{');  // the walk finds nothing in it
            } else if (next == '{' || next == '[') {
                key_text_.assign(key);  // the key's view ends with the value's first text
                Json* tree = scratch != nullptr ? scratch : &nested_;
                if (!cursor.value(*tree)) return other_form(cursor);
                walk_findings_.clear();
                schema_rules::walk_element_member(*tree, key_, index, key_text_, walk_findings_);
                if (!walk_findings_.empty()) return other_form(cursor);
                if (keeping) {
                    if (scratch != nullptr) {
                        moved_[moved++] = {*known, slot};  // kept once the checks have read it
                    } else {
                        forms_.add_value(*known, std::move(nested_));
                    }
                }
            } else {
                Json value;
                if (!cursor.value(value)) return other_form(cursor);
                if (scratch != nullptr) *scratch = value;
                if (keeping) forms_.add_value(*known, std::move(value));
            }
            if (scratch != nullptr) checked[static_cast<std::size_t>(slot)] = scratch;
        }
        if (cursor.failed() || !any) return other_form(cursor);

        schema_rules::element_path(path_, key_, index);
        kept_texts_.clear();
        schema_rules::Issues issues;
        schema_rules::ValueRules rules(issues);
        checks_.identities.emplace_back(index, std::string(rules.check_trade_members(checked, path_, kept_texts_)));
        if (!issues.empty()) checks_.domain_issues.emplace_back(index, std::move(issues));
        if (keeping) {
            for (std::size_t i = 0; i < moved; ++i) {
                forms_.add_value(moved_[i].first, std::move(scratch_[static_cast<std::size_t>(moved_[i].second)]));
            }
            forms_.end_form();
            trades_.emplace_back();  // made from its form when taken
        }
        return FormReading::READ;
    }

    // Whether the walk refuses none of the keys the ledger's reader takes (it
    // refuses none; asked once).
    static bool ledger_keys_allowed() {
        static const bool allowed = [] {
            for (const std::string_view key : trading::stored_cost_allocation_keys()) {
                if (schema_rules::is_prohibited_key(key)) return false;
            }
            return true;
        }();
        return allowed;
    }

    // The ledger's trees pass when the walk finds nothing in them where they
    // stand: the ledger is a member of element `index`, three levels down.
    const trading::CostLedgerReadingRules& ledger_rules(std::size_t index) {
        ledger_index_ = index;
        if (!ledger_rules_.tree_passes) {
            ledger_rules_.longest_text = MAX_STRING_LENGTH;
            ledger_rules_.tree_passes = [this](const Json& tree, int depth) {
                const schema_rules::WalkStep array{nullptr, key_, 0, true};
                const schema_rules::WalkStep at{&array, {}, ledger_index_, false};
                const schema_rules::WalkStep member{&at, "trade_cost_allocation", 0, true};
                walk_findings_.clear();
                schema_rules::walk(tree, &member, 3 + depth, walk_findings_);
                return walk_findings_.empty();
            };
        }
        return ledger_rules_;
    }

    [[nodiscard]] std::size_t kept_entry_bytes() const noexcept {
        return journal_ != nullptr ? journal_->kept_bytes() : 0;
    }

    const StreamedJournalReader::Rules& journal_rules() {
        if (!journal_rules_.member_passes) {
            journal_rules_.longest_text = MAX_STRING_LENGTH;
            journal_rules_.member_passes = [this](const Json& value, std::string_view key) {
                walk_findings_.clear();
                schema_rules::walk_element_member(value, key_, journal_index_, key, walk_findings_);
                return walk_findings_.empty() && !schema_rules::is_prohibited_key(key);
            };
        }
        return journal_rules_;
    }

    // A member neither the record nor the checks read: the walk's rules only.
    bool ignored_member(core::JsonCursor& cursor, std::string_view key, std::size_t index) {
        if (schema_rules::is_prohibited_key(key)) return false;
        const char next = cursor.peek();
        if (next == '"') {
            std::string_view text;
            return cursor.string(text) && text.size() <= MAX_STRING_LENGTH;
        }
        if (next == '{' || next == '[') {
            key_text_.assign(key);
            if (!cursor.value(nested_)) return false;
            walk_findings_.clear();
            schema_rules::walk_element_member(nested_, key_, index, key_text_, walk_findings_);
            return walk_findings_.empty();
        }
        Json value;
        return cursor.value(value);
    }

    [[nodiscard]] static std::size_t issue_bytes(const SimulationValidationIssue& issue) {
        using core::detail::JsonTreeBudget;
        return sizeof(issue) + JsonTreeBudget::text_bytes(issue.code.size()) +
               JsonTreeBudget::text_bytes(issue.path.size()) + JsonTreeBudget::text_bytes(issue.message.size());
    }

    [[nodiscard]] static std::size_t issue_bytes(const schema_rules::Issues& issues) {
        std::size_t bytes = 0;
        for (const auto& issue : issues) bytes += issue_bytes(issue);
        return bytes;
    }

    // A running total of what the checks hold: kept issues are never dropped
    // until the section restarts.
    [[nodiscard]] std::size_t kept_check_bytes() {
        using core::detail::JsonTreeBudget;
        for (; counted_identities_ < checks_.identities.size(); ++counted_identities_) {
            check_bytes_ += sizeof(checks_.identities[counted_identities_]) +
                            JsonTreeBudget::text_bytes(checks_.identities[counted_identities_].second.size());
        }
        for (; counted_walk_findings_ < checks_.walk_issues.size(); ++counted_walk_findings_) {
            check_bytes_ += issue_bytes(checks_.walk_issues[counted_walk_findings_]);
        }
        for (; counted_domain_ < checks_.domain_issues.size(); ++counted_domain_) {
            check_bytes_ += sizeof(checks_.domain_issues[counted_domain_]) +
                            issue_bytes(checks_.domain_issues[counted_domain_].second);
        }
        check_bytes_ += (checks_.non_objects.size() - counted_non_objects_) * sizeof(std::size_t);
        counted_non_objects_ = checks_.non_objects.size();
        return check_bytes_;
    }

    // Room for as many records as the rest of the text holds elements like
    // the first (at most the count limit), so the list grows in place: the
    // pages of a room never used are never touched.
    void reserve_like_the_first(const core::JsonCursor& cursor, std::size_t start) {
        const std::size_t first = cursor.offset() - start;
        const std::size_t rest = cursor.text_size() - cursor.offset();
        history_.reserve(std::min(limit_, 1 + rest / std::max<std::size_t>(first, 1)));
    }

    // The same room for the trades' identities and places.
    void reserve_trades_like_the_first(const core::JsonCursor& cursor, std::size_t start) {
        const std::size_t first = cursor.offset() - start;
        const std::size_t rest = cursor.text_size() - cursor.offset();
        const std::size_t expected = std::min(limit_, 1 + rest / std::max<std::size_t>(first, 1));
        checks_.identities.reserve(expected);
        trades_.reserve(expected);
        forms_.reserve(expected);
    }

    void reset() {
        checks_ = {};
        check_bytes_ = 0;
        counted_identities_ = 0;
        counted_walk_findings_ = 0;
        counted_domain_ = 0;
        counted_non_objects_ = 0;
        trades_.clear();
        forms_.clear();
        order_forms_.clear();
        history_.clear();
        failure_ = nullptr;
        if (journal_ != nullptr) journal_->clear();
    }

    // The element's domain rules; its identity's are judged with the document.
    void check(const Json& element, std::size_t index) {
        kept_texts_.clear();
        if (kind_ == Kind::HISTORY) {
            const std::string_view identity = schema_rules::history_identity(element, kept_texts_);
            if (!identity.empty()) checks_.identities.emplace_back(index, std::string(identity));
            return;
        }
        schema_rules::element_path(path_, key_, index);
        schema_rules::Issues issues;
        schema_rules::ValueRules rules(issues);
        std::string identity = kind_ == Kind::TRADES ? std::string(rules.check_trade(element, path_, kept_texts_))
                                                     : rules.check_pending_order(element, path_);
        checks_.identities.emplace_back(index, std::move(identity));
        if (!issues.empty()) checks_.domain_issues.emplace_back(index, std::move(issues));
    }

    // The element as the restore of the tree rebuilds it; its error is kept.
    void keep(const Json& element) {
        try {
            switch (kind_) {
                case Kind::TRADES:
                    if (std::optional<trading::Trade> trade = trading::trade_from_state(element)) {
                        trades_.push_back(std::make_shared<trading::Trade>(std::move(*trade)));
                    }
                    break;
                // Rebuilt by the restore itself: a form without its time or
                // number takes the clock's and the fallback numbers' then.
                case Kind::PENDING_ORDERS: order_forms_.push_back(element); break;
                case Kind::HISTORY:
                    history_.push_back(trading::TradeRecord::from_json(trading::normalize_trade_record(element)));
                    break;
                case Kind::JOURNAL: break;  // its reader keeps the entries
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    Kind kind_;
    std::string_view key_;
    std::size_t limit_;
    bool active_ = false;
    bool taken_ = false;
    schema_rules::StreamedSectionChecks checks_;
    std::size_t check_bytes_ = 0;
    std::size_t counted_identities_ = 0;
    std::size_t counted_walk_findings_ = 0;
    std::size_t counted_domain_ = 0;
    std::size_t counted_non_objects_ = 0;
    std::exception_ptr failure_;
    std::string path_;
    std::deque<std::string> kept_texts_;
    std::vector<std::shared_ptr<trading::Trade>> trades_;  //!< null: made from the next form
    trading::StoredTradeForms forms_;
    static constexpr std::size_t CHECKED_KEYS = 22;
    std::array<Json, CHECKED_KEYS> scratch_;
    std::array<std::pair<trading::TradeFormKey, int>, CHECKED_KEYS> moved_{};
    Json nested_;
    std::string key_text_;
    schema_rules::Issues walk_findings_;
    trading::CostLedgerReadingRules ledger_rules_;
    std::size_t ledger_index_ = 0;
    StreamedJournalReader* journal_;
    StreamedJournalReader::Rules journal_rules_;
    std::size_t journal_index_ = 0;
};

SavedSimulationRecords::SavedSimulationRecords(std::shared_ptr<StreamedJournalReader> journal)
    : open_trades_(std::make_unique<Section>(Section::Kind::TRADES, "open_trades", MAX_POSITIONS)),
      closed_trades_(std::make_unique<Section>(Section::Kind::TRADES, "closed_trades", MAX_HISTORY_RECORDS)),
      pending_orders_(std::make_unique<Section>(Section::Kind::PENDING_ORDERS, "pending_orders", MAX_PENDING_ORDERS)),
      history_(std::make_unique<Section>(Section::Kind::HISTORY, "history", MAX_HISTORY_RECORDS)),
      journal_reader_(std::move(journal)) {
    if (journal_reader_) {
        journal_ = std::make_unique<Section>(Section::Kind::JOURNAL, "journal", std::numeric_limits<std::size_t>::max(),
                                             journal_reader_.get());
    }
    streamed_.sink_for = [this](std::string_view key) -> core::JsonArraySink* {
        if (key == "open_trades") return open_trades_.get();
        if (key == "closed_trades") return closed_trades_.get();
        if (key == "pending_orders") return pending_orders_.get();
        if (key == "history") return history_.get();
        if (key == "journal") return journal_.get();
        return nullptr;
    };
}

SavedSimulationRecords::~SavedSimulationRecords() = default;

schema_rules::StreamedChecks SavedSimulationRecords::checks() const {
    return {open_trades_->checks(), closed_trades_->checks(), pending_orders_->checks(), history_->checks(),
            journal_ ? journal_->checks() : nullptr};
}

void SavedSimulationRecords::release_checks() noexcept {
    for (Section* section : {open_trades_.get(), closed_trades_.get(), pending_orders_.get(), history_.get(),
                             journal_.get()}) {
        if (section != nullptr) section->release_checks();
    }
}

void SavedSimulationRecords::restore_trades(const Json& document, trading::PositionManager& book) {
    closed_trades_->take();
    open_trades_->take();
    const std::vector<std::shared_ptr<trading::Trade>> closed = closed_trades_->take_trades();
    std::vector<std::shared_ptr<trading::Trade>> open;
    if (open_trades_->count() > 0) {
        open = open_trades_->take_trades();
    } else if (const Json* single = core::find_key(document, "open_trade")) {
        if (std::optional<trading::Trade> trade = trading::trade_from_state(*single)) {
            open.push_back(std::make_shared<trading::Trade>(std::move(*trade)));
        }
    }
    book.restore_trades(closed, open);
}

void SavedSimulationRecords::restore_pending_orders(trading::PendingOrderManager& orders) {
    pending_orders_->take();
    std::vector<trading::PendingOrder> read;
    read.reserve(pending_orders_->order_forms_.size());
    std::exception_ptr failure;
    for (const Json& form : pending_orders_->order_forms_) {
        try {
            read.push_back(trading::PendingOrder::from_dict(form));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    pending_orders_->order_forms_ = {};
    orders.restore(std::move(read));
    if (failure) std::rethrow_exception(failure);
}

void SavedSimulationRecords::restore_history(trading::TradeHistoryManager& history) {
    history_->take();
    history_->raise_failure();
    history.edit_records() = std::move(history_->history_);
}

bool SavedSimulationRecords::restore_journal(LegacyJournalRestorePort& journal) {
    if (!journal_ || journal_->checks() == nullptr) return false;
    journal_->take();
    journal.replace_entries_read(*journal_reader_);
    return true;
}

}  // namespace tav::setup
