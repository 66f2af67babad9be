// bench/support/PolledShellOptions.hpp
//
// The shell options of a benchmark that steps a replay itself: a layout of
// its own, no environment, warnings dropped, messages printed to stderr, and
// a playback timer the benchmark polls (its address is written to `timer`
// when the shell makes it, so `timer` must outlive the shell).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QString>

#include "PolledReplayTimer.hpp"
#include "app/ShellState.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace tav::bench {

inline app::ShellOptions polled_shell_options(storage::ApplicationLayout layout, PolledReplayTimer*& timer) {
    app::ShellOptions options;
    options.layout = std::move(layout);
    options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
    options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    options.warning_presenter = [](const QString&, const QString&) {};
    options.message_presenter = [](QWidget*, const QString&, const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    };
    options.playback_timer_factory = [&timer]() -> std::unique_ptr<replay::ReplayTimer> {
        auto owned = std::make_unique<PolledReplayTimer>();
        timer = owned.get();
        return owned;
    };
    return options;
}

}  // namespace tav::bench
