// The boxed JSON value of long record lists: one pointer wide, reading as
// the shared null while nothing is held, holding a copy of its own of every
// value written into it, and comparing as the value it reads as.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/JsonBox.hpp"

namespace tav::core {
namespace {

const Json* shared_null() { return &*JsonBox(); }

TEST(JsonBox, HoldsACopyOfItsOwnOfEveryValueAndNothingForNull) {
    static_assert(sizeof(JsonBox) == sizeof(void*));
    const std::vector<Json> values{
        Json::object(),
        Json{{"spread_mode", "Fixed"}, {"fixed_spread", 1.5}},
        Json::array({1, "two", nullptr}),
        Json("text"),
        Json(0),
        Json(false),
    };
    for (const Json& value : values) {
        SCOPED_TRACE(dump_json(value));
        JsonBox box;
        EXPECT_EQ(&box.get(), shared_null());
        EXPECT_TRUE(box->is_null());

        box = value;
        EXPECT_NE(&box.get(), shared_null());
        EXPECT_EQ(*box, value);
        EXPECT_EQ(static_cast<const Json&>(box), value);
        EXPECT_EQ(box->type(), value.type());
        EXPECT_TRUE(box == value);
        EXPECT_TRUE(value == box);

        // A copy is a value of its own: changing one leaves the other.
        JsonBox copy = box;
        EXPECT_NE(&copy.get(), &box.get());
        EXPECT_TRUE(copy == box);
        copy.edit() = Json{{"changed", true}};
        EXPECT_EQ(*box, value);
        EXPECT_FALSE(copy == box);
        copy = box;
        EXPECT_TRUE(copy == box);

        // A move hands the block over and leaves the shared null behind.
        const Json* block = &box.get();
        JsonBox moved = std::move(box);
        EXPECT_EQ(&moved.get(), block);
        EXPECT_EQ(&box.get(), shared_null());  // NOLINT(bugprone-use-after-move)

        // A null written, as a value or a box, drops the block.
        moved = Json();
        EXPECT_EQ(&moved.get(), shared_null());
        copy = JsonBox();
        EXPECT_EQ(&copy.get(), shared_null());
        EXPECT_TRUE(copy == moved);
        EXPECT_TRUE(copy == Json());
    }
}

TEST(JsonBox, EditMakesTheValueInPlaceOnlyWhenAsked) {
    JsonBox box;
    Json& made = box.edit();
    EXPECT_TRUE(made.is_null());
    EXPECT_EQ(&box.get(), &made);
    made["account_conversion_rate"] = "1.25";
    EXPECT_EQ(box->at("account_conversion_rate"), "1.25");
    // Editing again changes the same value, not a new one.
    box.edit()["account_conversion_pair"] = "EURUSD";
    EXPECT_EQ(&box.get(), &made);
    EXPECT_EQ(dump_json(box), R"({"account_conversion_rate": "1.25", "account_conversion_pair": "EURUSD"})");

    // An empty mapping is a value: it is held, and it differs from null.
    JsonBox empty_mapping = Json::object();
    EXPECT_NE(&empty_mapping.get(), shared_null());
    EXPECT_FALSE(empty_mapping == JsonBox());
    empty_mapping.reset();
    EXPECT_EQ(&empty_mapping.get(), shared_null());
}

}  // namespace
}  // namespace tav::core
