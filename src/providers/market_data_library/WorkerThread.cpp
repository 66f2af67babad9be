// providers/market_data_library/WorkerThread.cpp
#include "providers/market_data_library/WorkerThread.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

#include "core/Log.hpp"

namespace tav::providers {
namespace {

//! Linux allows 15 characters and the terminating zero.
constexpr std::size_t SYSTEM_NAME_LIMIT = 15;

}  // namespace

WorkerThread::WorkerThread(std::string name, std::function<void()> body)
    : name_(std::move(name)), state_(std::make_shared<State>()) {
    thread_ = std::jthread([state = state_, name = name_, body = std::move(body)] {
        (void)pthread_setname_np(pthread_self(), name.substr(0, SYSTEM_NAME_LIMIT).c_str());
        try {
            body();
        } catch (const std::exception& failure) {
            core::get_logger("tav.providers.workers")->error("Worker thread {} failed: {}", name, failure.what());
        } catch (...) {
            core::get_logger("tav.providers.workers")->error("Worker thread {} failed.", name);
        }
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    });
}

// The jthread joins a thread that was not released.
WorkerThread::~WorkerThread() = default;

bool WorkerThread::finished() const {
    const std::lock_guard lock(state_->mutex);
    return state_->done;
}

bool WorkerThread::wait_for(std::chrono::milliseconds limit) {
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->ended.wait_for(lock, limit, [this] { return state_->done; })) {
            return false;
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    return true;
}

void WorkerThread::release() {
    if (thread_.joinable() && !finished()) {
        thread_.detach();
    }
}

}  // namespace tav::providers
