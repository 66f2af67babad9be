// providers/market_data_library/WorkerRegistry.cpp
#include "providers/market_data_library/WorkerRegistry.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "core/Log.hpp"

namespace tav::providers {
namespace {

const std::shared_ptr<spdlog::logger>& worker_registry_logger() {
    static const auto instance = core::get_logger("tav.providers.workers");
    return instance;
}

template <class Body>
bool call_logged(std::string_view what, const std::string& name, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        worker_registry_logger()->error("Worker {} failed to {}: {}", name, what, error.what());
    } catch (...) {
        worker_registry_logger()->error("Worker {} failed to {}.", name, what);
    }
    return false;
}

}  // namespace

WorkerRegistry::WorkerId WorkerRegistry::add(Worker worker) {
    std::lock_guard lock(mutex_);
    const WorkerId id = next_id_++;
    workers_.emplace(id, std::move(worker));
    return id;
}

void WorkerRegistry::remove(WorkerId id) noexcept {
    std::lock_guard lock(mutex_);
    workers_.erase(id);
}

std::size_t WorkerRegistry::size() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

WorkerRegistry::DrainReport WorkerRegistry::drain(std::chrono::milliseconds deadline) noexcept {
    DrainReport report;
    std::map<WorkerId, Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    if (workers.empty()) {
        return report;
    }
    // Every token first, so the workers wind down side by side.
    for (auto& [id, worker] : workers) {
        if (worker.request_cancel) {
            call_logged("cancel", worker.name, worker.request_cancel);
        }
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (auto& entry : workers) {
        auto& worker = entry.second;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        bool stopped = false;
        if (worker.wait_for) {
            call_logged("stop", worker.name, [&] { stopped = worker.wait_for(std::max(left, std::chrono::milliseconds{0})); });
        }
        if (stopped) {
            ++report.stopped;
            continue;
        }
        if (worker.release) {
            call_logged("be released", worker.name, worker.release);
        }
        worker_registry_logger()->warn("Worker {} was still running at shut-down and is left to the process.", worker.name);
        report.released.push_back(worker.name);
    }
    return report;
}

}  // namespace tav::providers
