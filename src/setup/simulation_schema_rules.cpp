// setup/simulation_schema_rules.cpp
#include "setup/simulation_schema_rules.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "setup/SimulationSchemaValidator.hpp"
#include "trading/trade_state.hpp"

namespace tav::setup::schema_rules {

using core::Decimal;
using core::Json;
namespace codes = issue_codes;

std::string grouped(std::size_t value) { return core::group_thousands(std::to_string(value)); }

constexpr bool is_trimmed_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Without the spaces " \t\n\r\f\v" at either end. Every decimal and
// identity of a document passes here, so the ends are tested in place.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_trimmed_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_trimmed_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Case folding as far as it can make a key equal to one of the ASCII
// prohibited names: ASCII letters, plus the two non-ASCII letters that fold
// to ASCII ones (U+017F long s -> s, U+212A Kelvin sign -> k). Any other
// non-ASCII character keeps the key apart from every prohibited name.
// Writes at most text.size() bytes to `out` and returns how many.
std::size_t casefold_into(std::string_view text, char* out) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            out[n++] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC5 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF) {
            out[n++] = 's';
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x84 &&
                   static_cast<unsigned char>(text[i + 2]) == 0xAA) {
            out[n++] = 'k';
            i += 2;
        } else {
            out[n++] = static_cast<char>(c);
        }
    }
    return n;
}

std::string casefold_for_match(std::string_view text) {
    std::string out(text.size(), '\0');
    out.resize(casefold_into(text, out.data()));
    return out;
}

// For each first byte (either case), the lengths of the prohibited names of
// that first letter, a bit per length; and the lengths of the keys that can
// fold to one of them. The fold keeps an ASCII key's length; only the two
// non-ASCII letters that fold to ASCII ones shorten a key (by one and two
// bytes), so a name of length n is folded from keys of n to 3n bytes.
constexpr std::size_t LONGEST_KEY = 64;
struct ProhibitedLengths {
    std::array<std::uint64_t, 256> exact{};
    std::array<std::uint64_t, 256> folded{};
};
constexpr ProhibitedLengths PROHIBITED_LENGTHS = [] {
    ProhibitedLengths lengths;
    for (const std::string_view name : PROHIBITED_SECRET_KEYS) {
        std::uint64_t folded = 0;
        for (std::size_t length = name.size(); length <= 3 * name.size() && length < LONGEST_KEY; ++length) {
            folded |= std::uint64_t{1} << length;
        }
        for (const auto first : {static_cast<unsigned char>(name.front()),
                                 static_cast<unsigned char>(name.front() - 'a' + 'A')}) {
            lengths.exact[first] |= std::uint64_t{1} << name.size();
            lengths.folded[first] |= folded;
        }
    }
    return lengths;
}();

// The lead bytes of the two letters the fold shortens (U+017F, U+212A).
bool has_shortening_letter(std::string_view key) noexcept {
    for (const char c : key) {
        if (c == '\xC5' || c == '\xE2') return true;
    }
    return false;
}

// Every key of the document passes here, so the fold goes to the stack.
bool is_prohibited_key(std::string_view key) {
    // A first byte and length of no name's match none; other lengths only
    // through a letter the fold shortens.
    if (key.empty() || key.size() >= LONGEST_KEY) {
        return false;
    }
    const auto first = static_cast<unsigned char>(key.front());
    if ((PROHIBITED_LENGTHS.exact[first] >> key.size() & 1) == 0 &&
        ((PROHIBITED_LENGTHS.folded[first] >> key.size() & 1) == 0 || !has_shortening_letter(key))) {
        return false;
    }
    char buffer[LONGEST_KEY];
    const std::string_view folded(buffer, casefold_into(key, buffer));
    return std::find(PROHIBITED_SECRET_KEYS.begin(), PROHIBITED_SECRET_KEYS.end(), folded) !=
           PROHIBITED_SECRET_KEYS.end();
}

std::size_t code_points(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// The text a value stands for where an identity or a keyword is read;
// absent and null read as empty.
std::string text_of(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_number_unsigned()) {
        return std::to_string(value->get<std::uint64_t>());
    }
    if (value->is_number_integer()) {
        return std::to_string(value->get<std::int64_t>());
    }
    if (value->is_number_float()) {
        return core::shortest_repr(value->get<double>());
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? "True" : "False";
    }
    return core::dump_json(*value);
}

bool is_blank(const Json* value) {
    return value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty());
}

// Text of a non-finite decimal as Python's Decimal reads it ("NaN", "-inf", "sNaN12", ...).
bool is_non_finite_decimal_text(std::string_view text) { return core::is_non_finite_decimal_text(trim(text)); }

bool is_whole(const Decimal& value) {
    if (value.exponent() >= 0 || value.is_zero()) {
        return true;
    }
    const int places = -value.exponent();
    if (places > 38) {
        return false;
    }
    Decimal::Coefficient power = 1;
    for (int i = 0; i < places; ++i) {
        power *= 10;
    }
    return value.coefficient() % power == 0;
}

// The members of a trade that the trade rules read.
enum class TradeField : std::uint8_t {
    UUID,
    TRADE_ID,
    DIRECTION,
    SIDE,
    STATUS,
    QUANTITY,
    LOT_SIZE,
    LOT_SIZE_EXACT,
    ORIGINAL_QUANTITY_EXACT,
    INITIAL_VOLUME,
    REMAINING_QUANTITY_EXACT,
    CURRENT_VOLUME,
    CLOSED_QUANTITY_EXACT,
    QUANTITY_UNIT,
    ENTRY_PRICE,
    STOP_LOSS,
    TAKE_PROFIT,
    CLOSE_PRICE,
    ENTRY_TIME,
    CLOSE_TIME,
    SCHEDULED_SQUARE_OFF_AT,
    PARTIAL_CLOSE_EVENTS,
};
// In TradeField's order.
constexpr std::array<std::string_view, 22> TRADE_FIELD_KEYS{
    "uuid",          "trade_id",       "direction",   "side",        "status",
    "quantity",      "lot_size",       "lot_size_exact", "original_quantity_exact", "initial_volume",
    "remaining_quantity_exact", "current_volume", "closed_quantity_exact", "quantity_unit", "entry_price",
    "stop_loss",     "take_profit",    "close_price", "entry_time",  "close_time",
    "scheduled_square_off_at", "partial_close_events"};

// The trade fields by key length, so that a key is compared with at most a few names.
constexpr std::size_t LONGEST_TRADE_FIELD_KEY = 24;
constexpr std::size_t TRADE_FIELDS_PER_LENGTH = 4;
constexpr std::uint8_t NO_TRADE_FIELD = 0xFF;
constexpr auto TRADE_FIELDS_BY_LENGTH = [] {
    std::array<std::array<std::uint8_t, TRADE_FIELDS_PER_LENGTH>, LONGEST_TRADE_FIELD_KEY + 1> table{};
    for (auto& row : table) {
        row.fill(NO_TRADE_FIELD);
    }
    for (std::size_t field = 0; field < TRADE_FIELD_KEYS.size(); ++field) {
        auto& row = table[TRADE_FIELD_KEYS[field].size()];
        std::size_t slot = 0;
        while (row[slot] != NO_TRADE_FIELD) {
            ++slot;  // a fifth name of one length would not compile: the index leaves the row
        }
        row[slot] = static_cast<std::uint8_t>(field);
    }
    return table;
}();

// Each trade field's member, found in one pass over the trade's keys; the
// first member of a key, as core::find_key finds it.
class TradeMembers {
public:
    explicit TradeMembers(std::span<const Json* const> members) noexcept {
        std::copy_n(members.begin(), std::min(members.size(), members_.size()), members_.begin());
    }
    explicit TradeMembers(const Json& trade) noexcept {
        for (const auto& member : trade.get_ref<const Json::object_t&>()) {
            const std::string& key = member.first;
            if (key.size() > LONGEST_TRADE_FIELD_KEY) {
                continue;
            }
            for (const std::uint8_t field : TRADE_FIELDS_BY_LENGTH[key.size()]) {
                if (field == NO_TRADE_FIELD) {
                    break;
                }
                // Names of one length mostly differ in their first byte.
                if (TRADE_FIELD_KEYS[field].front() == key.front() && TRADE_FIELD_KEYS[field] == key) {
                    if (members_[field] == nullptr) {
                        members_[field] = &member.second;
                    }
                    break;
                }
            }
        }
    }

    [[nodiscard]] const Json* operator[](TradeField field) const noexcept {
        return members_[static_cast<std::size_t>(field)];
    }
    [[nodiscard]] bool contains(TradeField field) const noexcept { return (*this)[field] != nullptr; }
    //! The first of `fields` the trade has.
    [[nodiscard]] const Json* first_present(std::initializer_list<TradeField> fields) const noexcept {
        for (const TradeField field : fields) {
            if (const Json* value = (*this)[field]) {
                return value;
            }
        }
        return nullptr;
    }

private:
    std::array<const Json*, TRADE_FIELD_KEYS.size()> members_{};
};

// Whether the value's text in upper case (ASCII letters only) is `upper`,
// without a copy for a string.
bool keyword_is(const Json& value, std::string_view upper) {
    if (!value.is_string()) {
        return core::equals_upper(text_of(&value), upper);
    }
    return core::equals_upper(value.get_ref<const std::string&>(), upper);
}

// ---- value rules ----

std::string MemberPath::text() const {
    std::string joined;
    joined.reserve(parent_.size() + 1 + key_.size());
    joined.append(parent_);
    if (member_) {
        joined.push_back('.');
        joined.append(key_);
    }
    return joined;
}

void ValueRules::add(std::string_view code, std::string path, std::string message) {
    out_->push_back({std::string(code), std::move(path), std::move(message)});
}

void ValueRules::check_timestamp(const Json* value, const MemberPath& path) {
    if (is_blank(value)) {
        return;
    }
    if (!value->is_string()) {
        add(codes::TYPE_MISMATCH, path.text(), "must be an ISO 8601 string");
        return;
    }
    const std::string& text = value->get_ref<const std::string&>();
    if (trading::writer_layout_instant(text)) {
        return;  // the writer's own layout: a real instant with its offset
    }
    const auto parsed = core::parse_iso_datetime(text);
    if (!parsed) {
        add(codes::CORRUPTED_DATA, path.text(), "must be a valid ISO 8601 timestamp");
    } else if (!parsed->utc_offset) {
        add(codes::CORRUPTED_DATA, path.text(), "timestamp must include a timezone offset");
    }
}

std::optional<Decimal> ValueRules::check_decimal(const Json* value, const MemberPath& path, Presence presence, Sign sign) {
    if (presence != Presence::VALUE && is_blank(value)) {
        if (presence == Presence::REQUIRED) {
            add(codes::MISSING_FIELD, path.text(), "required field is missing");
        }
        return std::nullopt;
    }
    std::optional<Decimal> parsed;
    bool non_finite = false;
    if (value != nullptr && value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number)) {
            non_finite = true;
        } else {
            parsed = Decimal::from_double(number);  // the value of its shortest round-trip text
        }
    } else if (value != nullptr && value->is_number_unsigned()) {
        parsed = Decimal(value->get<std::uint64_t>());
    } else if (value != nullptr && value->is_number_integer()) {
        parsed = Decimal(value->get<std::int64_t>());
    } else if (value != nullptr && value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        non_finite = is_non_finite_decimal_text(text);
        if (!non_finite) {
            parsed = Decimal::try_parse(trim(text));
        }
    }
    if (non_finite) {
        add(codes::CORRUPTED_DATA, path.text(), "must be finite");
        return std::nullopt;
    }
    if (!parsed) {
        add(codes::CORRUPTED_DATA, path.text(), "must be a valid Decimal value");
        return std::nullopt;
    }
    judge_sign(parsed->sign(), path, sign);
    return parsed;
}

void ValueRules::judge_sign(int value_sign, const MemberPath& path, Sign sign) {
    if (sign == Sign::POSITIVE && value_sign <= 0) {
        add(codes::RANGE_ERROR, path.text(), "must be greater than zero");
    } else if (sign == Sign::NON_NEGATIVE && value_sign < 0) {
        add(codes::RANGE_ERROR, path.text(), "must be at least zero");
    }
}

// The decimal rule where only the verdict counts. A finite JSON float is
// judged by its own sign: the decimal of its shortest text has that sign
// (zero of either sign reads as zero).
void ValueRules::judge_decimal(const Json* value, const MemberPath& path, Presence presence, Sign sign) {
    if (value != nullptr && value->is_number_float()) {
        const double number = value->get<double>();
        if (std::isfinite(number)) {
            judge_sign(number > 0.0 ? 1 : (number < 0.0 ? -1 : 0), path, sign);
            return;
        }
    }
    (void)check_decimal(value, path, presence, sign);
}

// ---- the resource walk ----

void append_walk_path(std::string& out, const WalkStep* step) {
    if (step == nullptr) {
        out.push_back('$');
        return;
    }
    append_walk_path(out, step->parent);
    if (step->member) {
        out.push_back('.');
        out.append(step->key);
    } else {
        fmt::format_to(std::back_inserter(out), "[{}]", step->index);
    }
}

std::string walk_path(const WalkStep* step) {
    std::string out;
    append_walk_path(out, step);
    return out;
}

void add_walk_issue(Issues& out, std::string_view code, const WalkStep* step, std::string message) {
    out.push_back({std::string(code), walk_path(step), std::move(message)});
}

// Recursion is bounded: nothing below MAX_NESTING_DEPTH + 1 is visited.
void walk(const Json& value, const WalkStep* step, int depth, Issues& out) {
    if (depth > MAX_NESTING_DEPTH) {
        add_walk_issue(out, codes::RESOURCE_LIMIT, step, fmt::format("nesting exceeds {} levels", MAX_NESTING_DEPTH));
        return;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > MAX_STRING_LENGTH && code_points(text) > MAX_STRING_LENGTH) {
            add_walk_issue(out, codes::RESOURCE_LIMIT, step,
                           "string exceeds " + grouped(MAX_STRING_LENGTH) + " characters");
        }
        return;
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            const WalkStep child{step, key, 0, true};
            if (is_prohibited_key(key)) {
                add_walk_issue(out, codes::PRIVACY_VIOLATION, &child,
                               "secret or unrelated private data is not permitted in simulation saves");
            }
            if (depth >= MAX_NESTING_DEPTH || member.is_structured() || member.is_string()) {
                walk(member, &child, depth + 1, out);
            }
        }
    } else if (value.is_array()) {
        const auto& elements = value.get_ref<const Json::array_t&>();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (depth >= MAX_NESTING_DEPTH || elements[i].is_structured() || elements[i].is_string()) {
                const WalkStep child{step, {}, i, false};
                walk(elements[i], &child, depth + 1, out);
            }
        }
    }
}

void walk_element(const Json& element, std::string_view section, std::size_t index, Issues& out) {
    const WalkStep array{nullptr, section, 0, true};
    const WalkStep at{&array, {}, index, false};
    if (element.is_structured() || element.is_string()) {
        walk(element, &at, 2, out);
    }
}

void walk_element_member(const Json& value, std::string_view section, std::size_t index, std::string_view key,
                         Issues& out) {
    const WalkStep array{nullptr, section, 0, true};
    const WalkStep at{&array, {}, index, false};
    const WalkStep member{&at, key, 0, true};
    if (value.is_structured() || value.is_string()) {
        walk(value, &member, 3, out);
    }
}

// ---- elements ----

namespace {

// The trimmed text of an identity value: a view of the value's own string
// when it is one, else of its text kept in `kept`.
std::string_view identity_text(const Json* value, std::deque<std::string>& kept) {
    if (value != nullptr && value->is_string()) {
        return trim(value->get_ref<const std::string&>());
    }
    std::string text = text_of(value);
    if (text.empty()) {
        return {};
    }
    kept.push_back(std::move(text));
    return trim(kept.back());
}

}  // namespace

std::span<const std::string_view> trade_check_keys() noexcept { return TRADE_FIELD_KEYS; }

std::string_view ValueRules::check_trade(const Json& trade, const std::string& path, std::deque<std::string>& kept) {
    return check_trade_members(TradeMembers(trade), path, kept);
}

std::string_view ValueRules::check_trade_members(std::span<const Json* const> members, const std::string& path,
                                                 std::deque<std::string>& kept) {
    return check_trade_members(TradeMembers(members), path, kept);
}

std::string_view ValueRules::check_trade_members(const TradeMembers& members, const std::string& path,
                                                 std::deque<std::string>& kept) {
    const Json* uuid = members[TradeField::UUID];
    const std::string_view identity = identity_text(is_blank(uuid) ? members[TradeField::TRADE_ID] : uuid, kept);

    const Json* direction = members[TradeField::DIRECTION];
    if (is_blank(direction)) {
        direction = members[TradeField::SIDE];
    }
    if (!is_blank(direction) && !keyword_is(*direction, "BUY") && !keyword_is(*direction, "SELL")) {
        add(codes::RANGE_ERROR, path + ".direction", "must be BUY or SELL");
    }
    const Json* status = members[TradeField::STATUS];
    const bool open = is_blank(status) || keyword_is(*status, "OPEN");
    if (!open && !keyword_is(*status, "CLOSED")) {
        add(codes::RANGE_ERROR, path + ".status", "must be OPEN or CLOSED");
    }

    check_trade_quantities(members, path, open);

    static constexpr std::array<std::pair<TradeField, std::string_view>, 4> PRICES{
        {{TradeField::ENTRY_PRICE, "entry_price"},
         {TradeField::STOP_LOSS, "stop_loss"},
         {TradeField::TAKE_PROFIT, "take_profit"},
         {TradeField::CLOSE_PRICE, "close_price"}}};
    for (const auto& [field, key] : PRICES) {
        judge_decimal(members[field], MemberPath{path, key}, Presence::OPTIONAL, Sign::POSITIVE);
    }
    static constexpr std::array<std::pair<TradeField, std::string_view>, 3> TIMES{
        {{TradeField::ENTRY_TIME, "entry_time"},
         {TradeField::CLOSE_TIME, "close_time"},
         {TradeField::SCHEDULED_SQUARE_OFF_AT, "scheduled_square_off_at"}}};
    for (const auto& [field, key] : TIMES) {
        check_timestamp(members[field], MemberPath{path, key});
    }
    check_partial_events(members[TradeField::PARTIAL_CLOSE_EVENTS], path, identity);
    return identity;
}

namespace {

// A quantity the trade rules judge, read without a Decimal where that is
// plain: a JSON integer or finite float (its sign only), or a text of digits
// with at most one point inside and eighteen digits in all (its exact value).
struct PlainQuantity {
    int sign = 0;
    bool exact = false;  //!< `units` / 10^`scale` is the value
    std::int64_t units = 0;
    int scale = 0;
};

std::optional<PlainQuantity> plain_quantity(const Json* value) noexcept {
    if (value == nullptr) return std::nullopt;
    PlainQuantity out;
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number)) return std::nullopt;
        out.sign = number > 0.0 ? 1 : (number < 0.0 ? -1 : 0);
        return out;
    }
    if (value->is_number_unsigned()) {
        const std::uint64_t number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        out.units = static_cast<std::int64_t>(number);
    } else if (value->is_number_integer()) {
        out.units = value->get<std::int64_t>();
    } else if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        std::size_t digits = 0;
        std::size_t point = std::string::npos;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9') {
                out.units = out.units * 10 + (c - '0');
                if (++digits > 18) return std::nullopt;
            } else if (c == '.' && point == std::string::npos && i > 0 && i + 1 < text.size()) {
                point = i;
            } else {
                return std::nullopt;
            }
        }
        if (digits == 0) return std::nullopt;
        out.scale = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    } else {
        return std::nullopt;
    }
    out.exact = true;
    out.sign = out.units > 0 ? 1 : (out.units < 0 ? -1 : 0);
    return out;
}

bool plain_sign_passes(int value_sign, Sign sign) noexcept {
    return sign == Sign::ANY || (sign == Sign::POSITIVE ? value_sign > 0 : value_sign >= 0);
}

__int128 scaled_units(const PlainQuantity& quantity, int scale) noexcept {
    __int128 units = quantity.units;
    for (int i = quantity.scale; i < scale; ++i) units *= 10;
    return units;
}

}  // namespace

// True when the quantity rules find nothing, told from plain values alone;
// false leaves the verdict to the rules themselves.
bool quantities_plainly_valid(const TradeMembers& members, bool open) noexcept {
    using enum TradeField;
    const Sign live = open ? Sign::POSITIVE : Sign::NON_NEGATIVE;
    const auto optional_passes = [&](TradeField field, Sign sign) {
        const Json* value = members[field];
        if (is_blank(value)) return true;
        const auto plain = plain_quantity(value);
        return plain && plain_sign_passes(plain->sign, sign);
    };
    if (!optional_passes(QUANTITY, live) || !optional_passes(LOT_SIZE, Sign::POSITIVE) ||
        !optional_passes(LOT_SIZE_EXACT, Sign::POSITIVE)) {
        return false;
    }
    const Json* original_raw =
        members.first_present({ORIGINAL_QUANTITY_EXACT, INITIAL_VOLUME, QUANTITY, LOT_SIZE_EXACT, LOT_SIZE});
    const auto original = plain_quantity(original_raw);
    if (!original || !plain_sign_passes(original->sign, Sign::POSITIVE)) return false;
    const Json* remaining_raw = members.first_present({REMAINING_QUANTITY_EXACT, CURRENT_VOLUME});
    const auto remaining = plain_quantity(remaining_raw != nullptr ? remaining_raw : original_raw);
    if (!remaining || !plain_sign_passes(remaining->sign, live)) return false;
    std::optional<PlainQuantity> closed = PlainQuantity{0, true, 0, 0};
    if (const Json* closed_raw = members[CLOSED_QUANTITY_EXACT]) {
        closed = plain_quantity(closed_raw);
        if (!closed || !plain_sign_passes(closed->sign, Sign::NON_NEGATIVE)) return false;
    }
    if (members.contains(ORIGINAL_QUANTITY_EXACT) && members.contains(REMAINING_QUANTITY_EXACT) &&
        members.contains(CLOSED_QUANTITY_EXACT)) {
        if (!original->exact || !remaining->exact || !closed->exact) return false;
        const int scale = std::max({original->scale, remaining->scale, closed->scale});
        if (scaled_units(*remaining, scale) + scaled_units(*closed, scale) != scaled_units(*original, scale)) {
            return false;
        }
    }
    // A unit that may name shares asks for whole quantities: the rules judge it.
    const Json* unit = members[QUANTITY_UNIT];
    if (is_blank(unit)) return true;
    if (!unit->is_string()) return false;
    std::string lower;
    for (const char c : unit->get_ref<const std::string&>()) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return lower != "share" && lower != "shares";
}

void ValueRules::check_trade_quantities(const TradeMembers& members, const std::string& path, bool open) {
    using enum TradeField;
    if (quantities_plainly_valid(members, open)) return;
    const Sign live = open ? Sign::POSITIVE : Sign::NON_NEGATIVE;
    judge_decimal(members[QUANTITY], MemberPath{path, "quantity"}, Presence::OPTIONAL, live);
    judge_decimal(members[LOT_SIZE], MemberPath{path, "lot_size"}, Presence::OPTIONAL, Sign::POSITIVE);
    judge_decimal(members[LOT_SIZE_EXACT], MemberPath{path, "lot_size_exact"}, Presence::OPTIONAL, Sign::POSITIVE);

    const Json* original_raw =
        members.first_present({ORIGINAL_QUANTITY_EXACT, INITIAL_VOLUME, QUANTITY, LOT_SIZE_EXACT, LOT_SIZE});
    const auto original =
        check_decimal(original_raw, MemberPath{path, "original_quantity_exact"}, Presence::VALUE, Sign::POSITIVE);
    const Json* remaining_raw = members.first_present({REMAINING_QUANTITY_EXACT, CURRENT_VOLUME});
    const auto remaining = check_decimal(remaining_raw != nullptr ? remaining_raw : original_raw,
                                         MemberPath{path, "remaining_quantity_exact"}, Presence::VALUE, live);
    const Json* closed_raw = members[CLOSED_QUANTITY_EXACT];
    std::optional<Decimal> closed = Decimal(0);
    if (closed_raw != nullptr) {
        closed = check_decimal(closed_raw, MemberPath{path, "closed_quantity_exact"}, Presence::VALUE, Sign::NON_NEGATIVE);
    }

    const bool all_exact = members.contains(ORIGINAL_QUANTITY_EXACT) && members.contains(REMAINING_QUANTITY_EXACT) &&
                           members.contains(CLOSED_QUANTITY_EXACT);
    if (all_exact && original && remaining && closed && *remaining + *closed != *original) {
        add(codes::CORRUPTED_DATA, path + ".quantity", "remaining plus closed quantity must equal original quantity");
    }

    const Json* unit = members[QUANTITY_UNIT];
    if (!is_blank(unit)) {
        const std::string folded = casefold_for_match(text_of(unit));
        if (folded == "share" || folded == "shares") {
            const std::pair<const std::optional<Decimal>*, std::string_view> parts[] = {
                {&original, ".original_quantity"}, {&remaining, ".remaining_quantity"}, {&closed, ".closed_quantity"}};
            for (const auto& [quantity, suffix] : parts) {
                if (*quantity && !is_whole(**quantity)) {
                    add(codes::CORRUPTED_DATA, path + std::string(suffix), "share quantity must be a whole number");
                }
            }
        }
    }
}

void ValueRules::check_partial_events(const Json* events, const std::string& path, std::string_view identity) {
    if (events == nullptr || events->is_null()) {
        return;
    }
    if (!events->is_array()) {
        add(codes::TYPE_MISMATCH, path + ".partial_close_events", "must be an array");
        return;
    }
    std::optional<Decimal> previous_remaining;
    for (std::size_t i = 0; i < events->size(); ++i) {
        const Json& event = (*events)[i];
        const std::string event_path = fmt::format("{}.partial_close_events[{}]", path, i);
        if (!event.is_object()) {
            add(codes::TYPE_MISMATCH, event_path, "must be an object");
            continue;
        }
        const Json* reference = core::find_key(event, "trade_id");
        const std::string referenced =
            is_blank(reference) ? std::string(identity) : std::string(trim(text_of(reference)));
        if (!identity.empty() && referenced != identity) {
            add(codes::CORRUPTED_DATA, event_path + ".trade_id", "partial event must reference its parent trade");
        }
        const auto closed = check_decimal(core::find_key(event, "closed_volume"), MemberPath{event_path, "closed_volume"},
                                          Presence::VALUE, Sign::POSITIVE);
        const auto remaining = check_decimal(core::find_key(event, "remaining_volume"),
                                             MemberPath{event_path, "remaining_volume"}, Presence::VALUE, Sign::NON_NEGATIVE);
        if (i > 0 && previous_remaining && closed && remaining && *previous_remaining - *closed != *remaining) {
            add(codes::CORRUPTED_DATA, event_path, "partial-event quantity sequence is not conserved");
        }
        previous_remaining = remaining;
        check_timestamp(core::find_key(event, "close_time"), MemberPath{event_path, "close_time"});
        judge_decimal(core::find_key(event, "close_price"), MemberPath{event_path, "close_price"}, Presence::REQUIRED,
                      Sign::POSITIVE);
    }
}

std::string ValueRules::check_pending_order(const Json& order, const std::string& path) {
    static constexpr std::array<std::string_view, 4> TYPES{"BUY_LIMIT", "BUY_STOP", "SELL_LIMIT", "SELL_STOP"};
    static constexpr std::array<std::string_view, 5> STATES{"PENDING", "TRIGGERED", "CANCELLED", "REJECTED",
                                                            "EXPIRED"};
    std::string identity;
    for (const std::string_view key : {"uuid", "order_id", "trade_id"}) {
        identity = std::string(trim(text_of(core::find_key(order, key))));
        if (!identity.empty()) {
            break;
        }
    }
    const Json* type = core::find_key(order, "order_type");
    const std::string type_text = is_blank(type) ? "BUY_LIMIT" : text_of(type);
    if (std::find(TYPES.begin(), TYPES.end(), type_text) == TYPES.end()) {
        add(codes::RANGE_ERROR, path + ".order_type", "unsupported pending-order type");
    }
    const Json* state = core::find_key(order, "current_state");
    if (is_blank(state)) {
        state = core::find_key(order, "state");
    }
    const std::string state_text = is_blank(state) ? "PENDING" : text_of(state);
    if (std::find(STATES.begin(), STATES.end(), state_text) == STATES.end()) {
        add(codes::RANGE_ERROR, path + ".current_state", "unsupported pending-order lifecycle state");
    }
    judge_decimal(core::find_key(order, "lot_size"), MemberPath{path, "lot_size"}, Presence::REQUIRED, Sign::POSITIVE);
    judge_decimal(core::find_key(order, "quantity"), MemberPath{path, "quantity"}, Presence::OPTIONAL, Sign::POSITIVE);
    judge_decimal(core::find_key(order, "entry_price"), MemberPath{path, "entry_price"}, Presence::REQUIRED,
                  Sign::POSITIVE);
    judge_decimal(core::find_key(order, "stop_loss"), MemberPath{path, "stop_loss"}, Presence::OPTIONAL, Sign::POSITIVE);
    judge_decimal(core::find_key(order, "take_profit"), MemberPath{path, "take_profit"}, Presence::OPTIONAL,
                  Sign::POSITIVE);
    for (const std::string_view key : {"creation_time", "created_at", "triggered_at", "expiry"}) {
        check_timestamp(core::find_key(order, key), MemberPath{path, key});
    }
    return identity;
}

std::string_view history_identity(const Json& record, std::deque<std::string>& kept) {
    return identity_text(core::find_key(record, "record_id"), kept);
}

void element_path(std::string& path, std::string_view section, std::size_t index) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, index).ptr;
    path.assign(section);
    path.push_back('[');
    path.append(digits, written);
    path.push_back(']');
}

}  // namespace tav::setup::schema_rules
