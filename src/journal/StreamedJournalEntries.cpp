// journal/StreamedJournalEntries.cpp
#include "journal/StreamedJournalEntries.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/JsonReaders.hpp"
#include "journal/JournalManager.hpp"
#include "trading/history/trade_record_reading.hpp"

namespace tav::journal {
namespace {

enum class Field : std::uint8_t { TEXT, TIME, NUMBER, WHOLE, SNAPSHOT };

struct Member {
    std::string_view key;
    Field field;
    std::string JournalEntry::*text;
    std::optional<double> JournalEntry::*number;
};

constexpr Member text_member(std::string_view key, std::string JournalEntry::*text, Field field = Field::TEXT) {
    return {key, field, text, nullptr};
}
constexpr Member number_member(std::string_view key, std::optional<double> JournalEntry::*number) {
    return {key, Field::NUMBER, nullptr, number};
}

// The members JournalEntry::to_json writes, in its order.
constexpr std::array<Member, 26> MEMBERS{
    text_member("trade_id", &JournalEntry::trade_id),
    text_member("entry_time", &JournalEntry::entry_time, Field::TIME),
    text_member("exit_time", &JournalEntry::exit_time, Field::TIME),
    text_member("direction", &JournalEntry::direction),
    number_member("profit_loss", &JournalEntry::profit_loss),
    number_member("entry_commission", &JournalEntry::entry_commission),
    number_member("exit_commission", &JournalEntry::exit_commission),
    number_member("total_commission", &JournalEntry::total_commission),
    Member{"swap_days", Field::WHOLE, nullptr, nullptr},
    number_member("long_swap_rate", &JournalEntry::long_swap_rate),
    number_member("short_swap_rate", &JournalEntry::short_swap_rate),
    number_member("accumulated_swap", &JournalEntry::accumulated_swap),
    number_member("final_swap", &JournalEntry::final_swap),
    number_member("gross_profit", &JournalEntry::gross_profit),
    number_member("total_costs", &JournalEntry::total_costs),
    number_member("net_profit", &JournalEntry::net_profit),
    number_member("rr", &JournalEntry::rr),
    text_member("notes", &JournalEntry::notes),
    text_member("setup_tag", &JournalEntry::setup_tag),
    text_member("mistake_tag", &JournalEntry::mistake_tag),
    text_member("screenshot_path", &JournalEntry::screenshot_path),
    number_member("required_margin", &JournalEntry::required_margin),
    number_member("used_margin_at_entry", &JournalEntry::used_margin_at_entry),
    number_member("equity_at_entry", &JournalEntry::equity_at_entry),
    Member{"spread_snapshot", Field::SNAPSHOT, nullptr, nullptr},
    text_member("order_number", &JournalEntry::order_number)};

// About what a tree holds, counted as the reader counts a tree it reads.
std::size_t tree_bytes(const core::Json& value) {
    using core::detail::JsonTreeBudget;
    if (value.is_string()) {
        return JsonTreeBudget::STRING + JsonTreeBudget::text_bytes(value.get_ref<const std::string&>().size());
    }
    std::size_t bytes = 0;
    if (value.is_object()) {
        bytes = JsonTreeBudget::CONTAINER;
        for (const auto& [key, member] : value.get_ref<const core::Json::object_t&>()) {
            bytes += JsonTreeBudget::MEMBER + JsonTreeBudget::text_bytes(key.size()) + tree_bytes(member);
        }
    } else if (value.is_array()) {
        bytes = JsonTreeBudget::CONTAINER;
        for (const core::Json& element : value) bytes += JsonTreeBudget::ELEMENT + tree_bytes(element);
    }
    return bytes;
}

// About what a kept entry holds: its fields, the blocks of its longer texts
// and its snapshot's tree.
std::size_t entry_bytes(const JournalEntry& entry) {
    std::size_t bytes = sizeof(JournalEntry) + tree_bytes(entry.spread_snapshot);
    for (const Member& member : MEMBERS) {
        if (member.text != nullptr) bytes += core::detail::JsonTreeBudget::text_bytes((entry.*member.text).capacity());
    }
    return bytes;
}

constexpr std::uint32_t ALL_MEMBERS = (1U << MEMBERS.size()) - 1;

// The member of `key`, looked for from `expected` on (the writer's order) and then from the start.
std::optional<std::size_t> member_of(std::string_view key, std::size_t expected) {
    for (std::size_t i = 0; i < MEMBERS.size(); ++i) {
        const std::size_t at = (expected + i) % MEMBERS.size();
        if (MEMBERS[at].key == key) return at;
    }
    return std::nullopt;
}

bool null_next(core::JsonCursor& cursor) {
    if (cursor.peek() != 'n') return false;
    core::Json value;
    return cursor.value(value) && value.is_null();
}

// One member's value into `entry` as JournalEntry::from_json reads it after
// JournalManager::normalize_entry; false for another kind of value.
bool read_member(core::JsonCursor& cursor, const Member& member, JournalEntry& entry,
                 const setup::StreamedJournalReader::Rules& rules) {
    const char next = cursor.peek();
    switch (member.field) {
        case Field::TEXT: {
            if (next == 'n') return null_next(cursor) && ((entry.*member.text).clear(), true);
            std::string_view text;
            if (next != '"' || !cursor.string(text) || text.size() > rules.longest_text) return false;
            (entry.*member.text).assign(text);
            return true;
        }
        case Field::TIME: {
            std::string_view text;
            if (next != '"' || !cursor.string(text) || text.empty() || text.size() > rules.longest_text) return false;
            try {
                entry.*member.text = trading::canonical_record_time(text);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                return false;  // the tree's road meets the error where the restore does
            }
            return true;
        }
        case Field::NUMBER: {
            if (next == 'n') return null_next(cursor) && ((entry.*member.number).reset(), true);
            core::JsonNumber number;
            if (!(next == '-' || next == 'N' || next == 'I' || (next >= '0' && next <= '9')) || !cursor.number(number)) {
                return false;
            }
            entry.*member.number = number.as_double();
            return true;
        }
        case Field::WHOLE: {
            if (next == 'n') return null_next(cursor) && (entry.swap_days.reset(), true);
            core::JsonNumber number;
            if (!(next == '-' || (next >= '0' && next <= '9')) || !cursor.number(number)) return false;
            switch (number.kind) {
                case core::JsonNumber::Kind::UNSIGNED:
                    entry.swap_days = static_cast<std::int64_t>(number.unsigned_value);
                    return true;
                case core::JsonNumber::Kind::INTEGER: entry.swap_days = number.integer; return true;
                case core::JsonNumber::Kind::FLOAT: {
                    const double d = number.real;
                    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.0e15) return false;
                    entry.swap_days = static_cast<std::int64_t>(d);
                    return true;
                }
            }
            return false;
        }
        case Field::SNAPSHOT:
            if (next != '{' || !cursor.value(entry.spread_snapshot)) return false;
            return !rules.member_passes || rules.member_passes(entry.spread_snapshot, member.key);
    }
    return false;
}

}  // namespace

void StreamedJournalEntries::clear() {
    entries_.clear();
    failure_ = nullptr;
    kept_bytes_ = 0;
}

bool StreamedJournalEntries::read_written(core::JsonCursor& cursor, const Rules& rules) {
    if (!cursor.enter_object()) return false;
    JournalEntry& entry = failure_ ? scratch_ : entries_.emplace_back();
    std::uint32_t seen = 0;
    std::size_t expected = 0;
    std::string_view key;
    bool read = true;
    while (read && cursor.next_key(key)) {
        const std::optional<std::size_t> at = member_of(key, expected);
        read = at && (seen & (1U << *at)) == 0 && read_member(cursor, MEMBERS[*at], entry, rules);
        if (read) {
            seen |= 1U << *at;
            expected = *at + 1;
        }
    }
    if (read && !cursor.failed() && seen == ALL_MEMBERS) {
        if (!failure_) kept_bytes_ += entry_bytes(entry);
        return true;
    }
    if (!failure_) entries_.pop_back();
    return false;
}

void StreamedJournalEntries::take_tree(const core::Json& element) {
    if (failure_) return;
    try {
        entries_.push_back(JournalEntry::from_json(JournalManager::normalize_entry(element)));
        kept_bytes_ += entry_bytes(entries_.back());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        failure_ = std::current_exception();
    }
}

std::vector<JournalEntry> StreamedJournalEntries::take() {
    if (failure_) std::rethrow_exception(failure_);
    kept_bytes_ = 0;
    return std::move(entries_);
}

}  // namespace tav::journal
