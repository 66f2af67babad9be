// A table's stored layout as the settings hand it back (text, or a map of a
// settings file written by hand), restored onto a table of five columns: the
// columns to move, their widths, which are hidden and the sort column. Every
// input ends in a plan whose steps stay within the table, or in nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QVariant>

#include "fuzz/support/FuzzInput.hpp"
#include "ui/table_state.hpp"

namespace {

constexpr std::string_view SEEDS[] = {
    R"({"version":1,"columns":[{"id":"time","width":120,"visual":2,"hidden":false},)"
    R"({"id":"price","width":80,"visual":0,"hidden":true}],"sort_column":"price","sort_order":"descending"})",
    R"({"version":1,"columns":[{"id":"time","width":"90","visual":9.7},{"id":"time","visual":-3}],"sort_column":"gone"})",
    R"({"columns":[{"id":"size","width":1e300,"visual":true}],"sort_order":"up"})",
    R"([1,2,3])",
};

const std::vector<QString> COLUMNS = {QStringLiteral("time"), QStringLiteral("symbol"), QStringLiteral("price"),
                                      QStringLiteral("size"), QStringLiteral("time")};

void check(const tav::ui::TableRestorePlan& plan) {
    const int count = static_cast<int>(COLUMNS.size());
    for (const auto& step : plan.columns) {
        if (step.logical < 0 || step.logical >= count || step.target_visual < 0 || step.target_visual >= count) {
            std::abort();  // a step outside the table would move a column that is not there
        }
    }
    if (plan.sort_logical && (*plan.sort_logical < 0 || *plan.sort_logical >= count)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        int number = 0;
        for (const std::string_view seed : SEEDS) {
            tav::fuzz::write_seed(folder / ("layout_" + std::to_string(++number) + ".json"), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // As text, and as the map a settings file of that JSON gives back.
    const QVariant stored_forms[] = {QVariant(QString::fromUtf8(bytes)),
                                     QVariant(QJsonDocument::fromJson(bytes).toVariant())};
    for (const QVariant& stored : stored_forms) {
        if (const std::optional<tav::core::Json> saved = tav::ui::stored_table_state(stored)) {
            check(tav::ui::plan_table_restore(*saved, COLUMNS));
            if (const auto found = saved->find("columns"); found != saved->end() && found->is_array()) {
                for (const auto& column : *found) {
                    if (column.is_object() && column.contains("width")) {
                        (void)tav::ui::preference_integer(column["width"]);
                    }
                }
            }
        }
        (void)tav::ui::preference_integer(stored);
    }
    return 0;
}
