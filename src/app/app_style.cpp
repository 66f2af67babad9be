// app/app_style.cpp
#include "app/app_style.hpp"

#include <QFile>

#include "app/shell_resources.hpp"
#include "core/Log.hpp"

namespace tav::app {
namespace {

QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A build without its resources still runs, in the platform's look.
        core::get_logger("tavrello")->warn("Style sheet resource {} is missing", path.toStdString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString control_glyph_rules(const QString& check, const QString& chevron_up, const QString& chevron_down) {
    QString rules;
    if (!check.isEmpty()) {
        rules += QStringLiteral("QCheckBox::indicator:checked { image: url(%1); }\n").arg(check);
    }
    if (!chevron_down.isEmpty()) {
        rules += QStringLiteral(
                     "QComboBox::down-arrow { image: url(%1); width: 10px; height: 6px; }\n"
                     "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QDateEdit::down-arrow, "
                     "QDateTimeEdit::down-arrow { image: url(%1); width: 10px; height: 6px; }\n")
                     .arg(chevron_down);
    }
    if (!chevron_up.isEmpty()) {
        rules += QStringLiteral(
                     "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateEdit::up-arrow, "
                     "QDateTimeEdit::up-arrow { image: url(%1); width: 10px; height: 6px; }\n")
                     .arg(chevron_up);
    }
    // A table sorted in ascending order shows a chevron pointing up, descending one
    // pointing down, on every platform, clear of the section's right border. Only
    // a header that shows a sort indicator has them: the style takes an arrow's
    // room out of every section label a header's arrow rule matches, and a
    // section sized to its text alone ("Rows" over a column of counts) would
    // then cut its title.
    if (!chevron_up.isEmpty() && !chevron_down.isEmpty()) {
        rules += QStringLiteral(
                     "QHeaderView[showSortIndicator=\"true\"]::up-arrow { image: url(%1); width: 10px; height: 6px; "
                     "subcontrol-origin: padding; subcontrol-position: center right; position: relative; right: 6px; }\n"
                     "QHeaderView[showSortIndicator=\"true\"]::down-arrow { image: url(%2); width: 10px; height: 6px; "
                     "subcontrol-origin: padding; subcontrol-position: center right; position: relative; right: 6px; }\n")
                     .arg(chevron_up, chevron_down);
    }
    return rules;
}

const QString& app_style() {
    static const QString sheet = [] {
        QString text = read_resource(QStringLiteral(":/app/style.qss"));
        text += QStringLiteral("\n");
        text += control_glyph_rules(find_app_asset("ui/check.svg"), find_app_asset("ui/chevron_up.svg"),
                                    find_app_asset("ui/chevron_down.svg"));
        return text;
    }();
    return sheet;
}

const QString& timeframe_toolbar_style() {
    static const QString sheet = read_resource(QStringLiteral(":/app/timeframe_toolbar.qss"));
    return sheet;
}

}  // namespace tav::app
