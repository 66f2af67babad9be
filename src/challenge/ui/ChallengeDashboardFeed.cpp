// challenge/ui/ChallengeDashboardFeed.cpp
#include "challenge/ui/ChallengeDashboardFeed.hpp"

#include "ui/guarded.hpp"

namespace tav::challenge::ui {

ChallengeDashboardFeed::ChallengeDashboardFeed(QObject* parent, int frame_interval_ms)
    : QObject(parent), core_(*this, frame_interval_ms) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this,
                     [this] { tav::ui::run_guarded("ChallengeDashboardFeed.flush", [this] { core_.flush_pending(); }); });
}

void ChallengeDashboardFeed::start(int interval_ms) { timer_.start(interval_ms); }

}  // namespace tav::challenge::ui
