// ui/table_state.cpp
#include "ui/table_state.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/Errors.hpp"

namespace tav::ui {

core::Json table_state_json(const TableState& state) {
    core::Json columns = core::Json::array();
    for (const ColumnState& column : state.columns) {
        columns.push_back(core::Json{
            {"id", column.id}, {"visual", column.visual}, {"width", column.width}, {"hidden", column.hidden}});
    }
    core::Json json = core::Json::object();
    json["version"] = 1;
    json["columns"] = std::move(columns);
    json["sort_column"] = state.sort_column;
    json["sort_order"] = state.descending ? "descending" : "ascending";
    return json;
}

std::string table_state_text(const TableState& state) {
    core::JsonStyle style;
    style.item_separator = ",";
    style.key_separator = ":";
    return core::dump_json(table_state_json(state), style);
}

std::optional<core::Json> stored_table_state(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull()) {
        return std::nullopt;
    }
    std::string text;
    if (stored.typeId() == QMetaType::QVariantMap) {
        text = QJsonDocument(QJsonObject::fromVariantMap(stored.toMap())).toJson(QJsonDocument::Compact).toStdString();
    } else if (stored.canConvert<QString>()) {
        text = stored.toString().toStdString();
    } else {
        return std::nullopt;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    try {
        core::Json json = core::parse_json(text);
        if (!json.is_object()) {
            return std::nullopt;
        }
        return json;
    } catch (const core::Error&) {
        return std::nullopt;
    }
}

namespace {

std::optional<int> clamp_to_int(long double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const long double truncated = std::trunc(value);
    if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(truncated);
}

std::optional<int> integer_from_text(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int> preference_integer(const core::Json& value) {
    if (value.is_number_unsigned()) {
        return clamp_to_int(static_cast<long double>(value.get<std::uint64_t>()));
    }
    if (value.is_number_integer()) {
        return clamp_to_int(static_cast<long double>(value.get<std::int64_t>()));
    }
    if (value.is_number_float()) {
        return clamp_to_int(value.get<double>());
    }
    if (value.is_string()) {
        return integer_from_text(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::optional<int> preference_integer(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return clamp_to_int(static_cast<long double>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return clamp_to_int(value.toDouble());
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return integer_from_text(value.toString().toStdString());
    default:
        return std::nullopt;
    }
}

TableRestorePlan plan_table_restore(const core::Json& saved, const std::vector<QString>& current_ids) {
    TableRestorePlan plan;
    std::unordered_map<std::string, int> logical_of;
    for (std::size_t i = 0; i < current_ids.size(); ++i) {
        logical_of[current_ids[i].toStdString()] = static_cast<int>(i);  // the later column owns a shared id
    }
    const int count = static_cast<int>(current_ids.size());

    struct Kept {
        int logical;
        int order_visual;
        const core::Json* entry;
    };
    std::vector<Kept> kept;
    const auto columns = saved.find("columns");
    if (columns != saved.end() && columns->is_array()) {
        for (const core::Json& entry : *columns) {
            if (!entry.is_object()) {
                continue;
            }
            const auto id = entry.find("id");
            if (id == entry.end() || !id->is_string()) {
                continue;
            }
            const auto found = logical_of.find(id->get<std::string>());
            if (found == logical_of.end()) {
                continue;
            }
            const auto visual = entry.find("visual");
            const std::optional<int> saved_visual = visual != entry.end() ? preference_integer(*visual) : std::nullopt;
            kept.push_back({found->second, saved_visual.value_or(0), &entry});
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.order_visual < b.order_visual; });

    for (const Kept& item : kept) {
        const core::Json& entry = *item.entry;
        ColumnRestoreStep step;
        step.logical = item.logical;
        const auto visual = entry.find("visual");
        std::optional<int> target =
            visual != entry.end() ? preference_integer(*visual) : std::nullopt;
        step.target_visual = std::clamp(target.value_or(item.logical), 0, std::max(0, count - 1));
        const auto width = entry.find("width");
        step.width = width != entry.end() ? preference_integer(*width) : std::nullopt;
        const auto hidden = entry.find("hidden");
        step.hidden = hidden != entry.end() && hidden->is_boolean() && hidden->get<bool>();
        plan.columns.push_back(step);
    }

    const auto sort_column = saved.find("sort_column");
    if (sort_column != saved.end() && sort_column->is_string()) {
        const auto found = logical_of.find(sort_column->get<std::string>());
        if (found != logical_of.end()) {
            plan.sort_logical = found->second;
        }
    }
    const auto sort_order = saved.find("sort_order");
    plan.descending = sort_order != saved.end() && sort_order->is_string() && *sort_order == "descending";
    return plan;
}

}  // namespace tav::ui
