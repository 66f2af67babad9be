// ui/ProductionUISettings.cpp
#include "ui/ProductionUISettings.hpp"

#include <QHeaderView>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"

namespace tav::ui {

namespace {

QString table_key(const QString& id) { return QStringLiteral("tables/") + id; }
QString splitter_key(const QString& id) { return QStringLiteral("splitters/") + id; }
QString tab_key(const QString& id) { return QStringLiteral("tabs/") + id; }

}  // namespace

ProductionUISettings::ProductionUISettings(QObject* parent)
    : ProductionUISettings(std::make_shared<QSettingsBackend>(QString::fromLatin1(ORGANIZATION),
                                                              QString::fromLatin1(APPLICATION)),
                           parent) {}

ProductionUISettings::ProductionUISettings(QSettings& settings, QObject* parent)
    : ProductionUISettings(std::make_shared<QSettingsBackend>(settings), parent) {}

ProductionUISettings::ProductionUISettings(std::shared_ptr<SettingsBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {}

TableState ProductionUISettings::capture_table(const QTableView& table) {
    TableState state;
    const QHeaderView* header = table.horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical) {
        state.columns.push_back(ColumnState{stable_column_id(table, logical).toStdString(), header->visualIndex(logical),
                                            std::max(PRODUCTION_UX.minimum_column_width, header->sectionSize(logical)),
                                            header->isSectionHidden(logical)});
    }
    const int sort_section = header->sortIndicatorSection();
    if (sort_section >= 0 && sort_section < header->count()) {
        state.sort_column = stable_column_id(table, sort_section).toStdString();
    }
    state.descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
    return state;
}

core::Json ProductionUISettings::table_state(const QTableView& table) const {
    return table_state_json(capture_table(table));
}

void ProductionUISettings::save_table(const QString& table_id, const QTableView& table) {
    if (restoring_) {
        return;
    }
    backend_->set_value(table_key(table_id), QString::fromStdString(table_state_text(capture_table(table))));
    backend_->sync();
}

bool ProductionUISettings::restore_table(const QString& table_id, QTableView& table) {
    const std::optional<core::Json> saved = stored_table_state(backend_->value(table_key(table_id)));
    if (!saved) {
        return false;
    }
    std::vector<QString> ids;
    const int columns = table.horizontalHeader()->count();
    ids.reserve(static_cast<std::size_t>(columns));
    for (int logical = 0; logical < columns; ++logical) {
        ids.push_back(stable_column_id(table, logical));
    }
    const TableRestorePlan plan = plan_table_restore(*saved, ids);

    struct RestoringScope {
        bool& flag;
        explicit RestoringScope(bool& f) : flag(f) { flag = true; }
        ~RestoringScope() { flag = false; }
    } scope(restoring_);

    QHeaderView* header = table.horizontalHeader();
    for (const ColumnRestoreStep& step : plan.columns) {
        const int current = header->visualIndex(step.logical);
        if (current != step.target_visual) {
            header->moveSection(current, step.target_visual);
        }
        const int width = step.width.value_or(header->sectionSize(step.logical));
        header->resizeSection(step.logical, std::max(PRODUCTION_UX.minimum_column_width, width));
        header->setSectionHidden(step.logical, step.hidden);
    }
    if (plan.sort_logical && table.isSortingEnabled()) {
        table.sortByColumn(*plan.sort_logical, plan.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    return true;
}

void ProductionUISettings::bind_table(const QString& table_id, QTableView& table) {
    const QString timer_name = QStringLiteral("productionTableSaveTimer:") + table_id;
    auto* timer = table.findChild<QTimer*>(timer_name, Qt::FindDirectChildrenOnly);
    if (timer == nullptr) {
        timer = new QTimer(&table);
        timer->setObjectName(timer_name);
        timer->setSingleShot(true);
        timer->setInterval(TABLE_SAVE_DELAY_MS);
        QPointer<QTableView> guarded_table(&table);
        // The store is the context: a store destroyed before its table never
        // receives the timeout, and a timer dies with its table.
        connect(timer, &QTimer::timeout, this,
                guarded("Saving the table layout " + table_id.toStdString(), [this, guarded_table, table_id] {
                    if (guarded_table) {
                        save_table(table_id, *guarded_table);
                    }
                }));
    }
    QHeaderView* header = table.horizontalHeader();
    const auto restart = [timer] { timer->start(); };
    connect(header, &QHeaderView::sectionResized, timer, restart);
    connect(header, &QHeaderView::sectionMoved, timer, restart);
    connect(header, &QHeaderView::sortIndicatorChanged, timer, restart);
}

void ProductionUISettings::save_splitter(const QString& splitter_id, const QSplitter& splitter) {
    if (restoring_) {
        return;
    }
    QVariantList sizes;
    for (const int size : splitter.sizes()) {
        sizes.append(size);
    }
    backend_->set_value(splitter_key(splitter_id), sizes);
}

QList<int> ProductionUISettings::restore_splitter(const QString& splitter_id, QSplitter& splitter,
                                                  const QList<int>& defaults) {
    QList<int> sizes;
    const QVariant stored = backend_->value(splitter_key(splitter_id));
    bool usable = stored.isValid() && !stored.isNull();
    if (usable) {
        // Qt's INI back end hands a stored list back as a list of texts.
        QVariantList elements;
        if (stored.typeId() == QMetaType::QStringList) {
            for (const QString& text : stored.toStringList()) {
                elements.append(text);
            }
        } else if (stored.typeId() == QMetaType::QVariantList) {
            elements = stored.toList();
        } else {
            usable = false;
        }
        for (const QVariant& element : elements) {
            const std::optional<int> size = preference_integer(element);
            if (!size) {
                usable = false;
                break;
            }
            sizes.append(std::max(1, *size));
        }
        if (usable && sizes.size() != splitter.count()) {
            usable = false;
        }
    }
    if (!usable) {
        sizes.clear();
        for (const int size : defaults) {
            sizes.append(std::max(1, size));
        }
    }
    splitter.setSizes(sizes);
    return sizes;
}

void ProductionUISettings::save_tab(const QString& tab_id, const QTabWidget& tabs) {
    backend_->set_value(tab_key(tab_id), tabs.currentIndex());
}

int ProductionUISettings::restore_tab(const QString& tab_id, QTabWidget& tabs, int default_index) {
    const int stored = preference_integer(backend_->value(tab_key(tab_id))).value_or(default_index);
    const int index = tabs.count() == 0 ? 0 : std::clamp(stored, 0, tabs.count() - 1);
    if (tabs.count() > 0) {
        tabs.setCurrentIndex(index);
    }
    return index;
}

void ProductionUISettings::reset() {
    backend_->clear();
    backend_->sync();
}

}  // namespace tav::ui
