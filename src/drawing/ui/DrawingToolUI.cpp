// drawing/ui/DrawingToolUI.cpp
#include "drawing/ui/DrawingToolUI.hpp"

#include <algorithm>
#include <exception>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include "core/Log.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingSceneCommand.hpp"
#include "drawing/PropertyFramework.hpp"
#include "drawing/ui/DrawingPropertiesDialog.hpp"
#include "drawing/ui/RRFloatingToolbar.hpp"
#include "drawing/ui/TrendlineFloatingToolbar.hpp"

namespace tav::drawing {
namespace {

auto drawing_tool_ui_logger() { return core::get_logger("ovt.drawing.ui"); }

template <class Toolbar>
void place_toolbar(Toolbar& toolbar, QWidget* chart, const DrawingObjectPtr& item) {
    toolbar.bind(item);
    toolbar.adjustSize();
    const int chart_width = chart ? chart->width() : 0;
    toolbar.move(floating_toolbar_position(chart_width, toolbar.sizeHint().width()));
    toolbar.show();
    toolbar.raise();
}

}  // namespace

QPoint floating_toolbar_position(int chart_width, int toolbar_width) {
    const int free = chart_width - toolbar_width;
    // Floor division, also for a toolbar wider than the chart.
    const int half = free >= 0 ? free / 2 : -((-free + 1) / 2);
    return {std::max(8, half), 12};
}

DrawingToolUI::DrawingToolUI(DrawingFamily family, QWidget* chart, DrawingScene& scene, ChangedCallback changed,
                             DrawingToolUIContext context)
    : family_(family),
      mime_(QString::fromStdString(family_traits(family).mime)),
      chart_(chart),
      scene_(scene),
      changed_(std::move(changed)),
      context_(context) {
    if (!changed_) {
        QPointer<QWidget> target = chart;
        changed_ = [target] {
            if (target) {
                target->update();
            }
        };
    }
    dialog_runner = [](QDialog& dialog) { dialog.exec(); };
}

DrawingToolUI::~DrawingToolUI() = default;

const PropertyFramework& DrawingToolUI::framework() const { return family_framework(family_); }

bool DrawingToolUI::accepts(const DrawingObjectPtr& item) const {
    return item && family_of(*item) == family_;
}

DrawingObjectManager& DrawingToolUI::object_manager() const {
    return context_.object_manager ? *context_.object_manager : drawing::object_manager();
}

DrawingCommandDispatcher& DrawingToolUI::dispatcher() const {
    return context_.dispatcher ? *context_.dispatcher : drawing_command_dispatcher();
}

void DrawingToolUI::changed() {
    if (changed_) {
        changed_();
    }
}

void DrawingToolUI::selection_changed(const DrawingObjectPtr& item) {
    item_ = accepts(item) ? item : nullptr;
}

void DrawingToolUI::open_properties(const DrawingObjectPtr& item) {
    selection_changed(item);
    if (!item_) {
        return;
    }
    DrawingPropertiesDialog dialog(item_, framework(), nullptr, [this] { changed(); }, chart_);
    if (dialog_runner) {
        dialog_runner(dialog);
    }
}

bool DrawingToolUI::copy() {
    if (!item_) {
        return false;
    }
    const QByteArray text = QByteArray::fromStdString(drawing_clipboard_text(*item_));
    auto* data = new QMimeData();
    data->setData(mime_, text);
    data->setText(QString::fromUtf8(text));
    QGuiApplication::clipboard()->setMimeData(data);
    copied(text);
    return true;
}

std::optional<QByteArray> DrawingToolUI::clipboard_data() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(mime_)) {
        return std::nullopt;
    }
    return data->data(mime_);
}

DrawingObjectPtr DrawingToolUI::paste() {
    const std::optional<QByteArray> data = clipboard_data();
    if (!data) {
        return nullptr;
    }
    DrawingObjectPtr item = drawing_from_clipboard(family_, std::string_view(data->constData(), data->size()));
    if (!item) {
        return nullptr;
    }
    scene_.add(item);
    auto command = std::make_shared<DrawingSceneCommand>(
        item, scene_, false, true, family_traits(family_).paste_label,
        DrawingChangedCallback(std::weak_ptr<const void>(alive_), [this] { changed(); }));
    dispatcher().execute(command, true);
    object_manager().select_item(item);
    changed();
    return item;
}

DrawingObjectPtr DrawingToolUI::duplicate() {
    if (!copy()) {
        return nullptr;
    }
    return paste();
}

bool DrawingToolUI::delete_drawing() {
    if (!item_ || item_->locked || !scene_.contains(*item_)) {
        return false;
    }
    DrawingObjectPtr item = item_;
    scene_.remove(*item);
    auto command = std::make_shared<DrawingSceneCommand>(
        item, scene_, true, false, family_traits(family_).delete_label,
        DrawingChangedCallback(std::weak_ptr<const void>(alive_), [this] { changed(); }));
    dispatcher().execute(command, true);
    DrawingObjectManager& manager = object_manager();
    manager.deselect_objects(false);
    manager.notify_selection_changed();
    changed();
    return true;
}

bool DrawingToolUI::delete_if_selected(const DrawingObjectPtr& item) {
    if (!accepts(item)) {
        return false;
    }
    item_ = item;
    return delete_drawing();
}

// The families with a toolbar.

template <class Toolbar>
ToolbarDrawingUI<Toolbar>::ToolbarDrawingUI(DrawingFamily family, QWidget* chart, DrawingScene& scene,
                                            ChangedCallback changed, bool enabled, DrawingToolUIContext context)
    : DrawingToolUI(family, chart, scene, std::move(changed), context), toolbar_enabled(enabled) {}

template <class Toolbar>
ToolbarDrawingUI<Toolbar>::~ToolbarDrawingUI() {
    delete toolbar_.data();
}

template <class Toolbar>
void ToolbarDrawingUI<Toolbar>::selection_changed(const DrawingObjectPtr& item) {
    if (!toolbar_) {
        return;
    }
    DrawingToolUI::selection_changed(item);
    if (!item_ || !toolbar_enabled) {
        toolbar_->hide();
        return;
    }
    place_toolbar(*toolbar_, chart(), item_);
}

template <class Toolbar>
void ToolbarDrawingUI<Toolbar>::apply_values(const PropertyValues& values, const char* what) {
    if (!item_) {
        return;
    }
    bool applied = false;
    try {
        applied = framework().apply(*item_, values);
    } catch (const std::exception& error) {
        drawing_tool_ui_logger()->info("{} toolbar edit refused: {}", what, error.what());
    }
    if (applied) {
        changed();
    }
    // Also after a refusal, so the editors show the drawing's real values.
    if (toolbar_) {
        toolbar_->bind(item_);
    }
}

template <class Toolbar>
void ToolbarDrawingUI<Toolbar>::run_action(const std::string& name, const char* what, bool deselect_on_hide) {
    if (!item_) {
        return;
    }
    if (name == "properties") {
        show_properties();
    } else if (name == "lock") {
        apply_values(PropertyValues{{"visibility.locked", !item_->locked}}, what);
    } else if (name == "hide") {
        apply_values(PropertyValues{{"visibility.visible", false}}, what);
        if (deselect_on_hide) {
            DrawingObjectManager& manager = object_manager();
            manager.deselect_objects(false);
            manager.notify_selection_changed();
        }
        if (toolbar_) {
            toolbar_->hide();
        }
    } else if (name == "duplicate") {
        duplicate();
    } else if (name == "delete") {
        delete_drawing();
    }
}

template class ToolbarDrawingUI<TrendlineFloatingToolbar>;
template class ToolbarDrawingUI<RRFloatingToolbar>;

// Trend line.

TrendlineDrawingUI::TrendlineDrawingUI(QWidget* chart, DrawingScene& scene, ChangedCallback changed,
                                       bool enabled, DrawingToolUIContext context)
    : ToolbarDrawingUI(DrawingFamily::TRENDLINE, chart, scene, std::move(changed), enabled, context) {
    toolbar_ = new TrendlineFloatingToolbar([this](const PropertyValues& values) { _apply(values); },
                                            [this](const std::string& name) { _action(name); }, chart);
}

void TrendlineDrawingUI::_apply(const PropertyValues& values) { apply_values(values, "trend line"); }

void TrendlineDrawingUI::_action(const std::string& name) { run_action(name, "trend line", true); }

void TrendlineDrawingUI::show_properties() { open_properties(item_); }

// Risk/reward.

RRDrawingUI::RRDrawingUI(QWidget* chart, DrawingScene& scene, ChangedCallback changed, bool enabled,
                         DrawingToolUIContext context)
    : ToolbarDrawingUI(DrawingFamily::RISK_REWARD, chart, scene, std::move(changed), enabled, context) {
    toolbar_ = new RRFloatingToolbar([this](const PropertyValues& values) { _apply(values); },
                                     [this](const std::string& name) { _action(name); }, chart);
}

std::optional<QByteArray> RRDrawingUI::clipboard_data() const {
    if (std::optional<QByteArray> data = DrawingToolUI::clipboard_data()) {
        return data;
    }
    if (own_copy_.isEmpty()) {
        return std::nullopt;
    }
    return own_copy_;
}

void RRDrawingUI::_apply(const PropertyValues& values) { apply_values(values, "risk/reward"); }

void RRDrawingUI::_action(const std::string& name) { run_action(name, "risk/reward", false); }

void RRDrawingUI::show_properties() {
    DrawingPropertiesDialog dialog(item_, framework(), nullptr, [this] { changed(); }, chart());
    if (dialog_runner) {
        dialog_runner(dialog);
    }
}

}  // namespace tav::drawing
