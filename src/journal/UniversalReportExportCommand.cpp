// journal/UniversalReportExportCommand.cpp
#include "journal/UniversalReportExportCommand.hpp"

#include <exception>

#include "journal/UniversalReportExport.hpp"

namespace tav::journal {

namespace fs = std::filesystem;

ReportScope report_export_scope(std::string_view scope, const std::vector<std::string>& record_ids,
                                std::vector<std::pair<std::string, std::string>> filters,
                                std::string_view performance_scope_text) {
    ReportScope out;
    if (scope == "filtered_history") out.filters = std::move(filters);
    if (scope == "performance_scope") {
        std::string name;
        for (char c : performance_scope_text) {
            name.push_back(c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        out.name = name;
    } else {
        out.name = scope.empty() ? std::string("all_history") : std::string(scope);
    }
    if (out.name != "all_history") {
        out.record_ids = record_ids;
    }
    if (scope == "filtered_history") {
        out.sort = {"visible_table", "current"};
        out.preserve_record_order = true;
    } else {
        out.sort = {"event_at_then_record_id", "ascending"};
    }
    return out;
}

std::pair<std::string_view, std::string_view> report_file_filter(std::string_view kind) {
    if (kind == "json") return {"JSON Files (*.json)", ".json"};
    if (kind == "html") return {"HTML Files (*.html)", ".html"};
    return {"CSV Files (*.csv)", ".csv"};
}

std::optional<fs::path> export_universal_report(const ReportExportPorts& ports, std::string_view kind,
                                                std::string_view scope, const std::vector<std::string>& record_ids) {
    std::vector<std::pair<std::string, std::string>> filters;
    if (ports.history_filters) filters = ports.history_filters();
    const std::string performance_text = ports.performance_scope_text ? ports.performance_scope_text() : std::string();
    const ReportScope report_scope = report_export_scope(scope, record_ids, std::move(filters), performance_text);
    try {
        const UniversalReportDataset dataset = ports.current_universal_report(report_scope);
        fs::create_directories(ports.reports_folder);

        fs::path target;
        if (kind == "package") {
            const auto folder = ports.choose_folder(REPORT_EXPORT_FOLDER_TITLE, ports.reports_folder);
            if (!folder) return std::nullopt;
            target = *folder / default_export_name("package", dataset.generated_at, "");
        } else {
            const auto [filter, suffix] = report_file_filter(kind);
            const auto chosen =
                ports.choose_save_file(REPORT_EXPORT_FILE_TITLE,
                                       ports.reports_folder / default_export_name(kind, dataset.generated_at, suffix),
                                       filter);
            if (!chosen) return std::nullopt;
            fs::path file = *chosen;
            std::string extension = file.extension().string();
            for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (extension != suffix) file.replace_extension(suffix);
            target = file.parent_path() / sanitize_filename(file.filename().string());
        }

        bool overwrite = false;
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error))) {
            if (!ports.confirm_replace(REPORT_REPLACE_TITLE,
                                       target.filename().string() + " already exists. Replace it?")) {
                return std::nullopt;
            }
            overwrite = true;
        }

        if (kind == "package") {
            export_report_package(dataset, target, overwrite);
        } else if (kind == "json") {
            export_json(dataset, target, overwrite);
        } else if (kind == "html") {
            export_html(dataset, target, overwrite);
        } else if (kind == "history" || kind == "account" || kind == "performance" || kind == "open_positions" ||
                   kind == "pending_orders") {
            export_csv(dataset, kind, target, overwrite);
        } else {
            throw UnsupportedReportFormat(std::string(kind));
        }
        if (ports.show_status) ports.show_status(std::string(REPORT_EXPORT_DONE_STATUS) + target.string());
        return target;
    } catch (const std::exception& failure) {
        if (ports.log_error) ports.log_error(REPORT_EXPORT_FAILED_LOG, failure.what());
        if (ports.show_critical) ports.show_critical(REPORT_EXPORT_FAILED_TITLE, REPORT_EXPORT_FAILED_TEXT);
        if (ports.show_status) ports.show_status(REPORT_EXPORT_FAILED_STATUS);
        return std::nullopt;
    }
}

}  // namespace tav::journal
