// File names made from outside text never leave their folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/FileNames.hpp"

namespace tav::core {
namespace {

TEST(FileNames, OutsideTextBecomesAPlainName) {
    const std::pair<std::string, std::string> cases[] = {
        {"order_12.png", "order_12.png"}, {"../x.png", "_x.png"},  {"a/b\\c:d.png", "a_b_c_d.png"},
        {"..", "_"},                      {"", "_"},               {" .name. ", "name"},
        {"x\x7Fy", "x_y"},                {"CON.txt", "_CON.txt"}, {"two   blanks", "two blanks"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_filename(in, "_"), out) << in;
}

}  // namespace
}  // namespace tav::core
