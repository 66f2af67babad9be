// storage/TimeValue.hpp
//
// A time as it arrives at a boundary of the market-data library: whatever a
// caller, a file or a table hands over, before it is known to be usable.
// The canonical time functions accept it and decide; nothing here judges.
//
// Kinds and what they mean:
//   nothing           no value at all
//   text              anything written, usually ISO 8601
//   date              a calendar date without a time (not a date-time)
//   naive date-time   a wall-clock time without a zone
//   UTC date-time     an instant at microseconds (a canonical instant)
//   table timestamp   an instant at nanoseconds (tick tables are UTC)
//   offset date-time  a wall-clock time with an explicit UTC offset
//   integer, float    numbers, which are never times here
//
// `repr()` and `type_name()` give the debug form and the kind's name that
// error messages and log lines show; they follow the Python forms the
// messages were first written with ('text', datetime.datetime(...), ...).
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <date/date.h>
#include <date/tz.h>

#include "core/UtcTime.hpp"

namespace tav::storage {

//! A wall-clock time together with its offset from UTC (local minus UTC).
struct OffsetDateTime {
    core::LocalTime local{};
    std::chrono::seconds utc_offset{0};

    friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

//! A boundary time value of any of the kinds above. Builds implicitly from the
//! usual types so call sites read `canonical_utc_datetime("2024-01-02")`.
class TimeValue {
public:
    using Date = std::chrono::year_month_day;
    using Storage = std::variant<std::monostate, std::string, Date, core::LocalTime, core::UtcTime, core::UtcTimeNs,
                                 OffsetDateTime, std::int64_t, double>;

    TimeValue() noexcept = default;
    TimeValue(std::nullptr_t) noexcept {}
    TimeValue(std::nullopt_t) noexcept {}
    TimeValue(const char* text) : value_(std::string(text)) {}
    TimeValue(std::string_view text) : value_(std::string(text)) {}
    TimeValue(std::string text) : value_(std::move(text)) {}
    TimeValue(Date day) noexcept : value_(day) {}
    TimeValue(date::year_month_day day) noexcept
        : value_(Date{std::chrono::year{static_cast<int>(day.year())},
                      std::chrono::month{static_cast<unsigned>(day.month())},
                      std::chrono::day{static_cast<unsigned>(day.day())}}) {}
    //! A whole day (`local_days`) is a date; anything finer is a naive date-time.
    template <class D>
        requires std::is_convertible_v<D, core::Microseconds>
    TimeValue(std::chrono::local_time<D> local) noexcept {
        if constexpr (std::is_same_v<D, std::chrono::days>) {
            value_ = Date{local};
        } else {
            value_ = core::LocalTime{local};
        }
    }
    //! A whole day (`sys_days`) is a date; anything finer is a UTC date-time.
    template <class D>
        requires std::is_convertible_v<D, core::Microseconds>
    TimeValue(std::chrono::sys_time<D> instant) noexcept {
        if constexpr (std::is_same_v<D, std::chrono::days>) {
            value_ = Date{instant};
        } else {
            value_ = core::UtcTime{instant};
        }
    }
    TimeValue(core::UtcTimeNs instant) noexcept : value_(instant) {}
    TimeValue(OffsetDateTime value) noexcept : value_(value) {}
    //! A zoned date-time keeps its wall clock and the offset in force.
    template <class D>
    TimeValue(const date::zoned_time<D, const date::time_zone*>& zoned) {
        const auto info = zoned.get_info();
        value_ = OffsetDateTime{
            std::chrono::floor<core::Microseconds>(core::LocalTime{} + zoned.get_local_time().time_since_epoch()),
            info.offset};
    }
    template <std::integral I>
        requires(!std::is_same_v<I, bool> && !std::is_same_v<I, char> && !std::is_same_v<I, char8_t>)
    TimeValue(I number) noexcept : value_(static_cast<std::int64_t>(number)) {}
    TimeValue(bool) = delete;  // a flag is never a time; refuse it at compile time
    TimeValue(double number) noexcept : value_(number) {}
    TimeValue(float number) noexcept : value_(static_cast<double>(number)) {}
    //! An empty optional is nothing.
    template <class T>
        requires std::is_constructible_v<TimeValue, const T&>
    TimeValue(const std::optional<T>& value) {
        if (value) {
            *this = TimeValue(*value);
        }
    }

    [[nodiscard]] const Storage& storage() const noexcept { return value_; }
    template <class T>
    [[nodiscard]] const T* get_if() const noexcept {
        return std::get_if<T>(&value_);
    }
    [[nodiscard]] bool is_none() const noexcept { return std::holds_alternative<std::monostate>(value_); }

    //! The debug form: 'text', None, datetime.date(2024, 1, 2), datetime.datetime(...), 42, 1.5, ...
    [[nodiscard]] std::string repr() const;
    //! The kind's name: "NoneType", "str", "date", "datetime", "Timestamp", "int", "float".
    [[nodiscard]] std::string_view type_name() const noexcept;

private:
    Storage value_;
};

//! The quoted debug form of a text ('abc', "it's", with escapes).
[[nodiscard]] std::string repr_text(std::string_view text);

//! The debug form of a naive date-time: datetime.datetime(2024, 1, 2, 3, 4, 5).
[[nodiscard]] std::string repr_naive(core::LocalTime local);

}  // namespace tav::storage
