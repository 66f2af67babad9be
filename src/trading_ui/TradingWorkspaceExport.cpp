// trading_ui/TradingWorkspaceExport.cpp — the universal report export flow:
// scope, dialogs, the replace question, the write and its notices.
#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

#include "core/FileNames.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "ui/production_ux.hpp"

namespace tav::trading_ui {

namespace {

struct ExportKind {
    std::string_view kind;
    std::string_view suffix;
    std::string_view filter;
};

constexpr std::array<ExportKind, 7> FILE_EXPORT_KINDS{{
    {"history", ".csv", "CSV Files (*.csv)"},
    {"account", ".csv", "CSV Files (*.csv)"},
    {"performance", ".csv", "CSV Files (*.csv)"},
    {"open_positions", ".csv", "CSV Files (*.csv)"},
    {"pending_orders", ".csv", "CSV Files (*.csv)"},
    {"json", ".json", "JSON Files (*.json)"},
    {"html", ".html", "HTML Files (*.html)"},
}};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

ReportScopeRequest TradingWorkspace::report_scope_for_export(std::string_view requested_scope,
                                                             const std::vector<std::string>& record_ids) const {
    TerminalPort* term = terminal();
    ReportScopeRequest scope;
    // Only the filtered history applies the History filters; an export of
    // any other scope names none, whatever the History tab shows.
    if (term && requested_scope == "filtered_history") scope.filters = term->history_filters();
    scope.name = requested_scope.empty() ? std::string("all_history") : std::string(requested_scope);
    if (scope.name == "performance_scope" && term) {
        std::string text = lower(term->performance_scope_text());
        std::replace(text.begin(), text.end(), ' ', '_');
        scope.name = text;
    }
    if (scope.name != "all_history") scope.record_ids = record_ids;
    if (requested_scope == "filtered_history") {
        scope.sort_key = "visible_table";
        scope.sort_direction = "current";
        scope.preserve_record_order = true;
    }
    return scope;
}

std::optional<std::filesystem::path> TradingWorkspace::export_universal_report(
    std::string_view kind, std::string_view requested_scope, const std::vector<std::string>& record_ids) {
    const ReportScopeRequest scope = report_scope_for_export(requested_scope, record_ids);
    UserPrompts& prompts = *ports_.prompts;
    try {
        ReportExporter* reports = ports_.reports;
        if (!reports) throw core::ValueError("Report export is unavailable.");
        const std::filesystem::path folder = ports_.services->workspace_directory() / "Reports";
        std::filesystem::create_directories(folder);

        std::filesystem::path target;
        if (kind == "package") {
            const auto chosen = prompts.choose_folder("Export Complete Report", folder);
            if (!chosen) return std::nullopt;
            target = *chosen / reports->default_export_name(kind, "");
        } else {
            const auto found = std::find_if(FILE_EXPORT_KINDS.begin(), FILE_EXPORT_KINDS.end(),
                                            [&](const ExportKind& k) { return k.kind == kind; });
            if (found == FILE_EXPORT_KINDS.end()) {
                throw core::ValueError("Unsupported report export: " + std::string(kind));
            }
            const auto chosen = prompts.save_file("Export Universal Report",
                                                  folder / reports->default_export_name(kind, found->suffix),
                                                  std::string(found->filter));
            if (!chosen) return std::nullopt;
            std::filesystem::path name = chosen->filename();
            if (lower(name.extension().string()) != found->suffix) name.replace_extension(found->suffix);
            target = chosen->parent_path() / core::sanitize_filename(name.string(), "_");
        }
        bool overwrite = false;
        if (std::filesystem::exists(target)) {
            if (!prompts.question_yes_cancel("Replace Export?",
                                             target.filename().string() + " already exists. Replace it?")) {
                return std::nullopt;
            }
            overwrite = true;
        }
        const auto written = reports->write(kind, scope, target, overwrite);
        show_status_message("Export completed: " + written.string());
        return written;
    } catch (const std::exception& error) {
        core::get_logger("trading_ui.workspace")->error("Universal report export failed: {}", error.what());
        prompts.critical("Report Export Failed", ui::safe_ui_error("Report export").toStdString());
        show_status_message("Report export failed; trading data was not changed");
        return std::nullopt;
    }
}

}  // namespace tav::trading_ui
