// drawing/ui/DrawingManagerPanel.cpp
#include "drawing/ui/DrawingManagerPanel.hpp"

#include <algorithm>
#include <exception>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Log.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingOrderCommand.hpp"
#include "drawing/DrawingSceneCommand.hpp"
#include "drawing/DrawingStateCommand.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/SelectionManager.hpp"

namespace tav::drawing {
namespace {

constexpr int ID_ROLE = Qt::UserRole;

auto logger() { return core::get_logger("ovt.drawing.manager"); }

//! Sets a flag for a scope and clears it on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

QString trimmed(const QString& text) { return text.trimmed(); }

//! Runs a button or signal handler; a failure is logged, never thrown into Qt.
template <class F>
void guarded(const char* what, F&& body) {
    try {
        body();
    } catch (const std::exception& error) {
        logger()->error("drawing manager {} failed: {}", what, error.what());
    }
}

}  // namespace

void set_drawing_name(DrawingObject& item, const std::string& name) {
    DrawingMetadata metadata = item.metadata();
    metadata.name = name;
    item.set_metadata(std::move(metadata));
}

DrawingManagerPanel::DrawingManagerPanel(const DrawingToolRegistry& registry, DrawingScene& scene, QWidget* parent,
                                         SelectionManager* selection, DrawingCommandDispatcher* dispatcher)
    : QWidget(parent), registry_(registry), scene_(scene), selection_(selection), dispatcher_(dispatcher) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Drawing Manager"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #E5ECF6;"));
    layout->addWidget(title);

    table_ = new QTableWidget(0, static_cast<int>(DRAWING_MANAGER_COLUMNS.size()), this);
    table_->setHorizontalHeaderLabels(DRAWING_MANAGER_COLUMNS);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->verticalHeader()->hide();
    table_->setSortingEnabled(false);
    for (int column = 0; column < table_->columnCount(); ++column) {
        table_->horizontalHeader()->setSectionResizeMode(
            column, column == NAME ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout();
    front_ = new QPushButton(QStringLiteral("Front"), this);
    back_ = new QPushButton(QStringLiteral("Back"), this);
    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    buttons->addWidget(front_);
    buttons->addWidget(back_);
    buttons->addWidget(delete_);
    layout->addLayout(buttons);

    connect(front_, &QPushButton::clicked, this, [this] { guarded("front", [this] { bring_to_front(); }); });
    connect(back_, &QPushButton::clicked, this, [this] { guarded("back", [this] { send_to_back(); }); });
    connect(delete_, &QPushButton::clicked, this, [this] { guarded("delete", [this] { delete_selected(); }); });
    connect(table_, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* cell) { guarded("edit", [this, cell] { cell_changed(cell); }); });
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { guarded("selection", [this] { table_selection_changed(); }); });

    subscription_ = scene_.subscribe(std::weak_ptr<const void>(alive_), [this](const DrawingSceneEvent&) {
        if (refreshing_ || editing_) {
            return;
        }
        guarded("refresh", [this] { refresh(); });
    });
    refresh();
}

DrawingManagerPanel::~DrawingManagerPanel() { subscription_.unsubscribe(); }

SelectionManager& DrawingManagerPanel::selection() const {
    return selection_ ? *selection_ : selection_manager();
}

DrawingCommandDispatcher& DrawingManagerPanel::dispatcher() const {
    return dispatcher_ ? *dispatcher_ : drawing_command_dispatcher();
}

QString DrawingManagerPanel::type_name(const DrawingObject& item) const {
    const std::string& type = item.type_id();
    if (const DrawingToolDefinition* definition = registry_.find_definition(type)) {
        return QString::fromStdString(definition->display_name());
    }
    return QString::fromStdString(type);
}

void DrawingManagerPanel::refresh() {
    if (editing_) {
        return;
    }
    FlagScope scope(refreshing_);
    const std::vector<DrawingObjectPtr> drawings = scene_.ordered(true);
    table_->clearSelection();
    table_->setRowCount(static_cast<int>(drawings.size()));
    const Qt::ItemFlags check_flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    const Qt::ItemFlags fixed_flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (int row = 0; row < static_cast<int>(drawings.size()); ++row) {
        const DrawingObject& item = *drawings[static_cast<std::size_t>(row)];
        const QString id = QString::fromStdString(item.object_id());
        const QString type = type_name(item);
        const QString name =
            item.metadata().name.empty() ? type : QString::fromStdString(item.metadata().name);
        auto make = [&](int column, const QString& text, Qt::ItemFlags flags) {
            auto* cell = new QTableWidgetItem(text);
            cell->setFlags(flags);
            cell->setData(ID_ROLE, id);
            table_->setItem(row, column, cell);
            return cell;
        };
        make(VISIBLE, QString(), check_flags)->setCheckState(item.visible ? Qt::Checked : Qt::Unchecked);
        make(LOCK, QString(), check_flags)->setCheckState(item.locked ? Qt::Checked : Qt::Unchecked);
        make(NAME, name, fixed_flags | Qt::ItemIsEditable);
        make(TYPE, type, fixed_flags);
        make(ORDER, QString::number(row + 1), fixed_flags);
    }
    const std::vector<std::string>& selected = selection().snapshot().selected_ids;
    if (!selected.empty()) {
        QItemSelectionModel* model = table_->selectionModel();
        for (int row = 0; row < table_->rowCount(); ++row) {
            const std::string id = table_->item(row, NAME)->data(ID_ROLE).toString().toStdString();
            if (std::find(selected.begin(), selected.end(), id) != selected.end()) {
                model->select(table_->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
}

DrawingObjectPtr DrawingManagerPanel::drawing_of(const QTableWidgetItem* cell) const {
    if (!cell) {
        return nullptr;
    }
    return scene_.get(cell->data(ID_ROLE).toString().toStdString());
}

std::vector<DrawingObjectPtr> DrawingManagerPanel::selected_objects() const {
    std::vector<DrawingObjectPtr> out;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows(NAME)) {
        if (DrawingObjectPtr item = drawing_of(table_->item(index.row(), NAME))) {
            out.push_back(std::move(item));
        }
    }
    return out;
}

void DrawingManagerPanel::bring_to_front() {
    for (const DrawingObjectPtr& item : selected_objects()) {
        if (!scene_.contains(*item)) {
            continue;
        }
        const std::size_t from = scene_.index_of(*item);
        dispatcher().execute(std::make_shared<DrawingOrderCommand>(scene_, item->object_id(), from, scene_.size() - 1,
                                                                   "Bring Drawing to Front"));
    }
}

void DrawingManagerPanel::send_to_back() {
    for (const DrawingObjectPtr& item : selected_objects()) {
        if (!scene_.contains(*item)) {
            continue;
        }
        const std::size_t from = scene_.index_of(*item);
        dispatcher().execute(
            std::make_shared<DrawingOrderCommand>(scene_, item->object_id(), from, 0, "Send Drawing to Back"));
    }
}

void DrawingManagerPanel::delete_selected() {
    for (const DrawingObjectPtr& item : selected_objects()) {
        if (item->locked || !scene_.contains(*item)) {
            continue;
        }
        dispatcher().execute(std::make_shared<DrawingSceneCommand>(item, scene_, true, false, "Delete Drawing"));
    }
}

void DrawingManagerPanel::cell_changed(QTableWidgetItem* cell) {
    if (refreshing_ || !cell) {
        return;
    }
    FlagScope scope(editing_);
    const DrawingObjectPtr item = drawing_of(cell);
    if (!item) {
        return;
    }
    core::Json before = item->to_dict();
    switch (cell->column()) {
        case VISIBLE: item->visible = cell->checkState() == Qt::Checked; break;
        case LOCK: item->locked = cell->checkState() == Qt::Checked; break;
        case NAME: set_drawing_name(*item, trimmed(cell->text()).toStdString()); break;
        default: return;
    }
    core::Json after = item->to_dict();
    dispatcher().execute(std::make_shared<DrawingStateCommand>(item, std::move(before), std::move(after)), true);
}

void DrawingManagerPanel::table_selection_changed() {
    if (refreshing_) {
        return;
    }
    std::vector<std::string> ids;
    for (const DrawingObjectPtr& item : selected_objects()) {
        ids.push_back(item->object_id());
    }
    selection().select_many(ids);
}

bool show_rename_dialog(QWidget* parent, const DrawingObjectPtr& item, DrawingCommandDispatcher* dispatcher,
                        const RenamePrompt& prompt) {
    if (!item) {
        return false;
    }
    const QString current = QString::fromStdString(item->metadata().name);
    std::optional<QString> answer;
    if (prompt) {
        answer = prompt(parent, QStringLiteral("Rename Drawing"), QStringLiteral("Name"), current);
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, QStringLiteral("Rename Drawing"), QStringLiteral("Name"),
                                                   QLineEdit::Normal, current, &ok);
        if (ok) {
            answer = text;
        }
    }
    if (!answer) {
        return false;
    }
    core::Json before = item->to_dict();
    set_drawing_name(*item, answer->trimmed().toStdString());
    core::Json after = item->to_dict();
    DrawingCommandDispatcher& history = dispatcher ? *dispatcher : drawing_command_dispatcher();
    return history.execute(
        std::make_shared<DrawingStateCommand>(item, std::move(before), std::move(after), "Rename Drawing"), true);
}

}  // namespace tav::drawing
