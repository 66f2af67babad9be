// ui/performance/WidgetRefreshCoordinator.hpp
//
// Refreshes each live widget of some trees once per signature: a widget that
// offers the refresh method (an invokable or slot of that name without
// arguments) is called only when its last refresh had another signature.
// Widgets are held weakly; a destroyed widget loses its entry.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tav::ui {

struct RefreshStats {
    int visited = 0;
    int refreshed = 0;
    int skipped = 0;
    bool operator==(const RefreshStats&) const = default;
};

class WidgetRefreshCoordinator : public QObject {
    Q_OBJECT
public:
    explicit WidgetRefreshCoordinator(QObject* parent = nullptr);

    RefreshStats refresh_trees(const std::vector<QWidget*>& roots, const QString& method_name, const QString& signature,
                               bool force = false);
    void invalidate(QWidget* widget = nullptr);
    [[nodiscard]] RefreshStats last_stats() const noexcept { return last_stats_; }

private:
    std::unordered_map<const QObject*, std::pair<QString, QString>> keys_;
    RefreshStats last_stats_;
};

}  // namespace tav::ui
