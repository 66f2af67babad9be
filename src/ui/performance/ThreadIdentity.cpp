// ui/performance/ThreadIdentity.cpp
#include "ui/performance/ThreadIdentity.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tav::ui {

ThreadIdentity current_thread_identity() {
    ThreadIdentity identity;
    const auto tid = static_cast<std::int64_t>(::syscall(SYS_gettid));
    identity.thread_id = tid;
    identity.gui_thread = tid == static_cast<std::int64_t>(::getpid());
    if (identity.gui_thread) {
        identity.thread_name = "MainThread";
    } else {
        char name[64] = {};
        if (::pthread_getname_np(::pthread_self(), name, sizeof name) == 0) {
            identity.thread_name = name;
        }
    }
    return identity;
}

}  // namespace tav::ui
