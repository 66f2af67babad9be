// ui/performance/WidgetRefreshCoordinator.cpp
#include "ui/performance/WidgetRefreshCoordinator.hpp"

#include <QMetaMethod>
#include <QMetaObject>
#include <unordered_set>

namespace tav::ui {

namespace {

QMetaMethod refresh_method(const QObject& widget, const QByteArray& name) {
    const QMetaObject* meta = widget.metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() == name && method.parameterCount() == 0 && method.methodType() != QMetaMethod::Signal) {
            return method;
        }
    }
    return {};
}

}  // namespace

WidgetRefreshCoordinator::WidgetRefreshCoordinator(QObject* parent) : QObject(parent) {}

RefreshStats WidgetRefreshCoordinator::refresh_trees(const std::vector<QWidget*>& roots, const QString& method_name,
                                                     const QString& signature, bool force) {
    RefreshStats stats;
    const QByteArray name = method_name.toUtf8();
    const std::pair<QString, QString> key{method_name, signature};
    std::unordered_set<const QObject*> seen;
    for (QWidget* root : roots) {
        if (root == nullptr) {
            continue;
        }
        QList<QWidget*> widgets{root};
        widgets.append(root->findChildren<QWidget*>());
        for (QWidget* widget : widgets) {
            if (!seen.insert(widget).second) {
                continue;
            }
            const QMetaMethod method = refresh_method(*widget, name);
            if (!method.isValid()) {
                continue;
            }
            ++stats.visited;
            const auto found = keys_.find(widget);
            if (!force && found != keys_.end() && found->second == key) {
                ++stats.skipped;
                continue;
            }
            if (found == keys_.end()) {
                connect(widget, &QObject::destroyed, this, [this](QObject* gone) { keys_.erase(gone); });
            }
            method.invoke(widget, Qt::DirectConnection);
            keys_[widget] = key;
            ++stats.refreshed;
        }
    }
    last_stats_ = stats;
    return stats;
}

void WidgetRefreshCoordinator::invalidate(QWidget* widget) {
    if (widget == nullptr) {
        keys_.clear();
    } else {
        keys_.erase(widget);
    }
}

}  // namespace tav::ui
