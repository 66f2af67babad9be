// setup/simulation_schema_rules.hpp
//
// The rules of the saved-simulation schema that judge one value or one
// element, shared by the check of a whole tree (SimulationSchemaValidator)
// and by the load that reads the large arrays element by element
// (SavedSimulationRecords), so that both find the same issues with the same
// paths and texts; and the check of a document itself, over a tree whose
// streamed arrays stand empty, with what their elements gave.
//
// Internal to the setup area.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "setup/SimulationValidationResult.hpp"

namespace tav::setup::schema_rules {

using Issues = std::vector<SimulationValidationIssue>;

// ---- the resource walk --------------------------------------------------------------

//! One step of the way from the top object to a value; the path's text is
//! made only for a value that has an issue. A null step is the top ("$").
struct WalkStep {
    const WalkStep* parent;
    std::string_view key;  //!< a member's key, or empty for an element
    std::size_t index;     //!< an element's index
    bool member;
};

//! The resource walk of `value` standing at `step`, `depth` levels below
//! the top object: depth, string length and prohibited keys.
void walk(const core::Json& value, const WalkStep* step, int depth, Issues& out);

//! The walk of one element of a top-level array, at "$.<section>[<index>]".
void walk_element(const core::Json& element, std::string_view section, std::size_t index, Issues& out);

//! The walk of a member of such an element, at "$.<section>[<index>].<key>".
void walk_element_member(const core::Json& value, std::string_view section, std::size_t index, std::string_view key,
                         Issues& out);

//! True when `key` is one of PROHIBITED_SECRET_KEYS once case-folded.
[[nodiscard]] bool is_prohibited_key(std::string_view key);

// ---- texts -------------------------------------------------------------------------------

//! Without the spaces " \t\n\r\f\v" at either end.
[[nodiscard]] std::string_view trim(std::string_view text);
//! The text a value stands for where an identity or a keyword is read;
//! absent and null read as empty.
[[nodiscard]] std::string text_of(const core::Json* value);
//! With thousands separators.
[[nodiscard]] std::string grouped(std::size_t value);

// ---- value and element rules ----------------------------------------------------------

//! A path "<parent>.<key>", or a whole path, joined only when an issue names it.
class MemberPath {
public:
    MemberPath(const char* whole) : parent_(whole) {}         // NOLINT(google-explicit-constructor)
    MemberPath(const std::string& whole) : parent_(whole) {}  // NOLINT(google-explicit-constructor)
    MemberPath(const std::string& parent, std::string_view key) : parent_(parent), key_(key), member_(true) {}

    [[nodiscard]] std::string text() const;

private:
    std::string_view parent_;
    std::string_view key_;
    bool member_ = false;
};

enum class Sign { ANY, NON_NEGATIVE, POSITIVE };
enum class Presence {
    OPTIONAL,  //!< absent, null and "" are skipped
    REQUIRED,  //!< absent, null and "" are "required field is missing"
    VALUE,     //!< always judged: a missing value is not a valid decimal
};

class TradeMembers;

//! The rules that judge values and elements, each issue appended to `out`.
class ValueRules {
public:
    explicit ValueRules(Issues& out) : out_(&out) {}

    void add(std::string_view code, std::string path, std::string message);

    void check_timestamp(const core::Json* value, const MemberPath& path);
    //! The decimal rule. Returns the value when it parsed (finite), whatever its range.
    std::optional<core::Decimal> check_decimal(const core::Json* value, const MemberPath& path, Presence presence,
                                               Sign sign);
    //! The decimal rule where only the verdict counts.
    void judge_decimal(const core::Json* value, const MemberPath& path, Presence presence, Sign sign);

    //! Every rule of a trade object at `path` but its identity's (missing or
    //! repeated), which the caller judges across both trade sections. Returns
    //! the trimmed identity: a view of the trade's own string, or of a text
    //! kept in `kept`.
    std::string_view check_trade(const core::Json& trade, const std::string& path, std::deque<std::string>& kept);
    //! The same over the trade's members only: `members[i]` is the value of
    //! `trade_check_keys()[i]`, or null when the trade has no such key.
    std::string_view check_trade_members(std::span<const core::Json* const> members, const std::string& path,
                                         std::deque<std::string>& kept);
    //! Every rule of a pending-order object but its identity's, which it returns.
    std::string check_pending_order(const core::Json& order, const std::string& path);

private:
    std::string_view check_trade_members(const TradeMembers& members, const std::string& path,
                                         std::deque<std::string>& kept);
    void judge_sign(int value_sign, const MemberPath& path, Sign sign);
    void check_trade_quantities(const TradeMembers& members, const std::string& path, bool open);
    void check_partial_events(const core::Json* events, const std::string& path, std::string_view identity);

    Issues* out_;
};

//! The keys of a trade object its rules read.
[[nodiscard]] std::span<const std::string_view> trade_check_keys() noexcept;

//! The trimmed "record_id" of a history object (a view of its string, or of
//! a text kept in `kept`); empty when it has none.
[[nodiscard]] std::string_view history_identity(const core::Json& record, std::deque<std::string>& kept);

//! "<section>[<index>]" into `path`, reusing its buffer.
void element_path(std::string& path, std::string_view section, std::size_t index);

// ---- the document -----------------------------------------------------------------------

//! What the elements of one streamed top-level array gave the checks, in
//! the order they were read.
struct StreamedSectionChecks {
    std::size_t count = 0;
    //! The indexes of the elements that are no objects.
    std::vector<std::size_t> non_objects;
    //! The resource walk below the elements.
    Issues walk_issues;
    //! Trades and orders: the identity of every object element; history: the
    //! record ids that are not empty.
    std::vector<std::pair<std::size_t, std::string>> identities;
    //! The domain issues of an element after its identity's, by element.
    std::vector<std::pair<std::size_t, Issues>> domain_issues;
};

//! The streamed arrays of one document; null for an array kept in the tree.
struct StreamedChecks {
    const StreamedSectionChecks* open_trades = nullptr;
    const StreamedSectionChecks* closed_trades = nullptr;
    const StreamedSectionChecks* pending_orders = nullptr;
    const StreamedSectionChecks* history = nullptr;
    const StreamedSectionChecks* journal = nullptr;

    [[nodiscard]] const StreamedSectionChecks* find(std::string_view key) const noexcept;
};

//! The issues of `document`, in the schema's order. With `streamed`, the
//! arrays it names stand empty in the tree and their elements' findings
//! come from it; the result is the one of the whole tree.
[[nodiscard]] SimulationValidationResult check_document(const core::Json& document,
                                                        const StreamedChecks* streamed = nullptr);

}  // namespace tav::setup::schema_rules
