// trading/history/trade_record_reading.cpp
#include "trading/history/trade_record_reading.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "storage/TimeValue.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::trading {

// Named, not anonymous: the unity build compiles this file with others.
namespace plain_record_reading {

using core::Json;

// The record's members in field order, then "uuid".
enum Field : std::uint8_t {
    TRADE_ID, VISIBLE_TRADE_ID, SYMBOL, TIMEFRAME, DIRECTION, ENTRY_TIME, EXIT_TIME, ENTRY_PRICE, EXIT_PRICE,
    STOP_LOSS, TAKE_PROFIT, LOT_SIZE, RISK_AMOUNT, PROFIT_LOSS, ENTRY_COMMISSION, EXIT_COMMISSION, GROSS_PROFIT,
    COMMISSION, SWAP, SWAP_DAYS, LONG_SWAP_RATE, SHORT_SWAP_RATE, TOTAL_COSTS, NET_PROFIT, PROFIT_LOSS_PERCENT,
    RR_PLANNED, RR_ACHIEVED, TRADE_DURATION, CLOSE_REASON, REQUIRED_MARGIN, USED_MARGIN_AT_ENTRY, EQUITY_AT_ENTRY,
    SPREAD_SNAPSHOT, INITIAL_STOP_LOSS, UUID, FIELD_COUNT
};

constexpr std::array<std::string_view, FIELD_COUNT> KEYS = [] {
    std::array<std::string_view, FIELD_COUNT> keys{};
    std::copy(TRADE_RECORD_FIELDS.begin(), TRADE_RECORD_FIELDS.end(), keys.begin());
    keys[UUID] = "uuid";
    return keys;
}();
static_assert(TRADE_RECORD_FIELDS.size() == UUID && KEYS[VISIBLE_TRADE_ID] == "visible_trade_id" &&
                  KEYS[STOP_LOSS] == "stop_loss" && KEYS[SWAP_DAYS] == "swap_days" &&
                  KEYS[CLOSE_REASON] == "close_reason" && KEYS[INITIAL_STOP_LOSS] == "initial_stop_loss",
              "the fields stand in the record's order");

constexpr std::uint64_t bit(Field field) { return std::uint64_t{1} << field; }

// What from_json requires that normalize_trade_record does not fill in.
constexpr std::uint64_t REQUIRED = bit(SYMBOL) | bit(TIMEFRAME) | bit(DIRECTION) | bit(ENTRY_PRICE) |
                                   bit(EXIT_PRICE) | bit(STOP_LOSS) | bit(TAKE_PROFIT) | bit(LOT_SIZE) |
                                   bit(PROFIT_LOSS) | bit(PROFIT_LOSS_PERCENT) | bit(RR_PLANNED) | bit(TRADE_DURATION) | bit(CLOSE_REASON);

// The fields by key length, a few names per length.
constexpr std::size_t LONGEST_KEY = 20;
constexpr std::size_t PER_LENGTH = 6;
constexpr std::uint8_t NONE = 0xFF;
constexpr auto BY_LENGTH = [] {
    std::array<std::array<std::uint8_t, PER_LENGTH>, LONGEST_KEY + 1> table{};
    for (auto& row : table) row.fill(NONE);
    for (std::size_t field = 0; field < KEYS.size(); ++field) {
        auto& row = table[KEYS[field].size()];
        std::size_t slot = 0;
        while (row[slot] != NONE) ++slot;  // a seventh name of one length would not compile
        row[slot] = static_cast<std::uint8_t>(field);
    }
    return table;
}();

// Keys are a few bytes long: compared in place, without a call.
bool same_key(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) return false;
    }
    for (; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The field of `key`; `expected` (the one after the previous member, as the
// history writes them) is tried first.
std::optional<Field> field_of(std::string_view key, std::size_t expected) noexcept {
    if (expected < KEYS.size() && same_key(KEYS[expected], key)) return static_cast<Field>(expected);
    if (key.size() > LONGEST_KEY) return std::nullopt;
    for (const std::uint8_t field : BY_LENGTH[key.size()]) {
        if (field == NONE) break;
        if (same_key(KEYS[field], key)) return static_cast<Field>(field);
    }
    return std::nullopt;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int digits(std::string_view text, std::size_t at, std::size_t count) noexcept {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// "YYYY-MM-DDTHH:MM:SS+00:00" with a real date and time of the years the
// general reader turns back into the same text.
bool has_writer_layout(std::string_view text) noexcept {
    static constexpr std::string_view SHAPE = "dddd-dd-ddTdd:dd:dd+00:00";
    if (text.size() != SHAPE.size()) return false;
    for (std::size_t i = 0; i < SHAPE.size(); ++i) {
        if (SHAPE[i] == 'd' ? !is_digit(text[i]) : text[i] != SHAPE[i]) return false;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 1970 || year > 2999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr std::array<int, 12> DAYS{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int month_days = DAYS[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
    return day <= month_days && digits(text, 11, 2) < 24 && digits(text, 14, 2) < 60 && digits(text, 17, 2) < 60;
}

class PlainRecordReader {
public:
    PlainRecordReader(core::JsonCursor& cursor, TradeRecord& out, std::size_t longest_text)
        : cursor_(cursor), out_(out), longest_text_(longest_text) {}

    StoredRecordReading read() {
        if (cursor_.peek() != '{') return other_form();
        if (!cursor_.enter_object()) return StoredRecordReading::BAD_TEXT;
        std::string_view key;
        std::size_t expected = 0;
        while (cursor_.next_key(key)) {
            const std::optional<Field> field = field_of(key, expected);
            if (!field || (seen_ & bit(*field)) != 0) return other_form();
            seen_ |= bit(*field);
            expected = static_cast<std::size_t>(*field) + 1;
            const Taken taken = member(*field);
            if (taken != Taken::YES) return taken == Taken::BAD ? StoredRecordReading::BAD_TEXT : other_form();
        }
        if (cursor_.failed()) return StoredRecordReading::BAD_TEXT;
        if ((seen_ & REQUIRED) != REQUIRED) return other_form();
        return finish() ? StoredRecordReading::READ : other_form();
    }

private:
    enum class Taken { YES, OTHER, BAD };

    StoredRecordReading other_form() {
        if (cursor_.failed()) return StoredRecordReading::BAD_TEXT;
        cursor_.restart();
        return StoredRecordReading::OTHER_FORM;
    }

    // A string, or null (`present` false).
    Taken text(std::string_view& value, bool& present) {
        const char next = cursor_.peek();
        if (next == '"') {
            if (!cursor_.string(value)) return Taken::BAD;
            present = true;
            return value.size() <= longest_text_ ? Taken::YES : Taken::OTHER;
        }
        if (next != 'n') return Taken::OTHER;
        Json null;
        if (!cursor_.value(null)) return Taken::BAD;
        present = false;
        return null.is_null() ? Taken::YES : Taken::OTHER;
    }

    Taken text_into(std::string& into) {
        std::string_view value;
        bool present = false;
        const Taken taken = text(value, present);
        if (taken == Taken::YES && present) into.assign(value);
        return taken;
    }

    // A JSON number (`nullable`: or null, as nothing).
    Taken number(std::optional<double>& into, bool nullable, core::JsonNumber* raw = nullptr) {
        const char next = cursor_.peek();
        if (next == 'n') {
            if (!nullable) return Taken::OTHER;
            Json null;
            if (!cursor_.value(null)) return Taken::BAD;
            into.reset();
            return Taken::YES;
        }
        if (next != '-' && next != 'N' && next != 'I' && (next < '0' || next > '9')) return Taken::OTHER;
        core::JsonNumber read;
        if (!cursor_.number(read)) return Taken::BAD;
        if (raw != nullptr) *raw = read;
        into = read.as_double();
        return Taken::YES;
    }

    Taken number_into(double& into) {
        std::optional<double> value;
        const Taken taken = number(value, false);
        if (taken == Taken::YES) into = *value;
        return taken;
    }

    Taken member(Field field) {
        switch (field) {
            case UUID: return identity(uuid_);
            case TRADE_ID: return identity(stored_id_);
            case VISIBLE_TRADE_ID: return text_into(out_.visible_trade_id);
            case SYMBOL: return text_into(out_.symbol);
            case TIMEFRAME: return text_into(out_.timeframe);
            case DIRECTION: return text_into(out_.direction);
            case TRADE_DURATION: return text_into(out_.trade_duration);
            case CLOSE_REASON: return text_into(out_.close_reason);
            case ENTRY_TIME: return time_into(out_.entry_time);
            case EXIT_TIME: return time_into(out_.exit_time);
            case ENTRY_PRICE: return number_into(out_.entry_price);
            case EXIT_PRICE: return number_into(out_.exit_price);
            case LOT_SIZE: return number_into(out_.lot_size);
            case RISK_AMOUNT: return number_into(out_.risk_amount);
            case PROFIT_LOSS: return number_into(out_.profit_loss);
            case ENTRY_COMMISSION: return number_into(out_.entry_commission);
            case EXIT_COMMISSION: return number_into(out_.exit_commission);
            case GROSS_PROFIT: return number_into(out_.gross_profit);
            case COMMISSION: return number_into(out_.commission);
            case SWAP: return number_into(out_.swap);
            case LONG_SWAP_RATE: return number_into(out_.long_swap_rate);
            case SHORT_SWAP_RATE: return number_into(out_.short_swap_rate);
            case TOTAL_COSTS: return number_into(out_.total_costs);
            case NET_PROFIT: return number_into(out_.net_profit);
            case PROFIT_LOSS_PERCENT: return number_into(out_.profit_loss_percent);
            case RR_PLANNED: return number_into(out_.rr_planned);
            case REQUIRED_MARGIN: return number_into(out_.required_margin);
            case USED_MARGIN_AT_ENTRY: return number_into(out_.used_margin_at_entry);
            case EQUITY_AT_ENTRY: return number_into(out_.equity_at_entry);
            case RR_ACHIEVED: {
                // Recomputed from net profit and risk; the stored value is only read.
                std::optional<double> ignored;
                return number(ignored, true);
            }
            case STOP_LOSS: return number(out_.stop_loss, true);
            case TAKE_PROFIT: return number(out_.take_profit, true);
            case INITIAL_STOP_LOSS: return number(out_.initial_stop_loss, true);
            case SWAP_DAYS: {
                std::optional<double> ignored;
                core::JsonNumber raw;
                const Taken taken = number(ignored, false, &raw);
                if (taken != Taken::YES) return taken;
                if (raw.kind == core::JsonNumber::Kind::FLOAT) return Taken::OTHER;
                // As the tree's get<std::int64_t>() reads either kind of integer.
                out_.swap_days = static_cast<int>(raw.kind == core::JsonNumber::Kind::INTEGER
                                                      ? raw.integer
                                                      : static_cast<std::int64_t>(raw.unsigned_value));
                return Taken::YES;
            }
            case SPREAD_SNAPSHOT: {
                const char next = cursor_.peek();
                if (next != '{' && next != 'n') return Taken::OTHER;
                if (!cursor_.value(out_.spread_snapshot)) return Taken::BAD;
                if (out_.spread_snapshot.is_null()) out_.spread_snapshot = Json::object();
                return out_.spread_snapshot.is_object() ? Taken::YES : Taken::OTHER;
            }
            case FIELD_COUNT: break;
        }
        return Taken::OTHER;
    }

    Taken identity(std::string& into) {
        std::string_view value;
        bool present = false;
        const Taken taken = text(value, present);
        if (taken == Taken::YES && present) into.assign(value);
        return taken;
    }

    Taken time_into(std::string& into) {
        std::string_view value;
        bool present = false;
        const Taken taken = text(value, present);
        if (taken == Taken::YES && present) into = canonical_record_time(value);
        return taken;
    }

    // The members normalize_trade_record fills in, then what it derives.
    bool finish() {
        out_.trade_id = !uuid_.empty() ? std::move(uuid_) : std::move(stored_id_);
        if (out_.trade_id.empty()) return false;  // a new identity: the general road makes it
        const double profit = out_.profit_loss;
        if ((seen_ & bit(GROSS_PROFIT)) == 0) out_.gross_profit = profit;
        if ((seen_ & bit(NET_PROFIT)) == 0) out_.net_profit = profit;
        if ((seen_ & bit(TOTAL_COSTS)) == 0) out_.total_costs = out_.commission + out_.swap;
        if ((seen_ & bit(INITIAL_STOP_LOSS)) == 0) out_.initial_stop_loss = out_.stop_loss;
        out_.rr_achieved = achieved_r_multiple(out_.net_profit, out_.risk_amount);
        return true;
    }

    core::JsonCursor& cursor_;
    TradeRecord& out_;
    std::size_t longest_text_;
    std::uint64_t seen_ = 0;
    std::string uuid_;
    std::string stored_id_;
};

}  // namespace plain_record_reading

using plain_record_reading::PlainRecordReader;

std::string canonical_record_time(std::string_view text) {
    if (plain_record_reading::has_writer_layout(text)) return std::string(text);
    return storage::canonical_utc_iso(storage::TimeValue(std::string(text)));
}

StoredRecordReading read_plain_trade_record(core::JsonCursor& cursor, TradeRecord& out, std::size_t longest_text) {
    return PlainRecordReader(cursor, out, longest_text).read();
}

}  // namespace tav::trading
