// The optional number and instant of long record lists: as wide as its
// value, and read, written and compared as the std::optional of its type,
// every value the type can take (NaNs, infinities, the extremes) kept as a
// value.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "core/PackedOptional.hpp"

namespace tav::core {
namespace {

template <class T>
void expect_behaves_as_optional(const std::vector<T>& values) {
    static_assert(sizeof(PackedOptional<T>) == sizeof(T));
    PackedOptional<T> packed;
    EXPECT_FALSE(packed.has_value());
    EXPECT_FALSE(static_cast<bool>(packed));
    EXPECT_EQ(static_cast<std::optional<T>>(packed), std::nullopt);
    EXPECT_TRUE(packed == std::nullopt);
    EXPECT_THROW((void)packed.value(), std::bad_optional_access);
    for (const T& value : values) {
        packed = value;
        ASSERT_TRUE(packed.has_value());
        const std::optional<T> plain = packed;
        ASSERT_TRUE(plain.has_value());
        // Compared by bits, so that a NaN is seen to come back as it went in.
        EXPECT_EQ(std::memcmp(&*plain, &value, sizeof(T)), 0);
        EXPECT_EQ(std::memcmp(&packed.value(), &value, sizeof(T)), 0);
        EXPECT_EQ(std::memcmp(&*packed, &value, sizeof(T)), 0);
        const T fallback = packed.value_or(values.front());
        EXPECT_EQ(std::memcmp(&fallback, &value, sizeof(T)), 0);
        EXPECT_EQ(packed == PackedOptional<T>(std::optional<T>(value)), plain == std::optional<T>(value));
        packed = std::optional<T>();
        EXPECT_FALSE(packed.has_value());
        const T given_back = packed.value_or(value);
        EXPECT_EQ(std::memcmp(&given_back, &value, sizeof(T)), 0);
        packed = std::optional<T>(value);
        EXPECT_TRUE(packed.has_value());
        packed.reset();
        EXPECT_FALSE(packed.has_value());
        packed = value;
        packed = std::nullopt;
        EXPECT_FALSE(packed.has_value());
    }
    const PackedOptional<T> first(values.front());
    EXPECT_TRUE(first == values.front());
    EXPECT_TRUE(first == std::optional<T>(values.front()));
    EXPECT_FALSE(first == PackedOptional<T>());
    EXPECT_FALSE(first == std::nullopt);
}

TEST(PackedOptional, NumbersBehaveAsStdOptionalForEveryValue) {
    using limits = std::numeric_limits<double>;
    expect_behaves_as_optional<double>({1.08543, 0.0, -0.0, -2.5, limits::max(), limits::lowest(), limits::min(),
                                        limits::denorm_min(), limits::infinity(), -limits::infinity(),
                                        limits::quiet_NaN(), -limits::quiet_NaN(), std::nan("1"),
                                        limits::signaling_NaN()});
}

TEST(PackedOptional, InstantsBehaveAsStdOptionalForEveryValue) {
    using std::chrono::microseconds;
    expect_behaves_as_optional<UtcTime>({UtcTime{microseconds{1'709'560'800'000'000}}, UtcTime{},
                                         UtcTime{microseconds{-1}}, UtcTime{UtcTime::duration::max()},
                                         UtcTime{UtcTime::duration::min() + microseconds{1}}});
}

}  // namespace
}  // namespace tav::core
