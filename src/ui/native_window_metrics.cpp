// ui/native_window_metrics.cpp
#include "ui/native_window_metrics.hpp"

#ifdef _WIN32
// Our own declarations of the three user32 entry points, so no platform
// header is needed. The layouts are those of the Win32 RECT and MONITORINFO.
extern "C" {
struct TavWinRect {
    long left;
    long top;
    long right;
    long bottom;
};
struct TavWinMonitorInfo {
    unsigned long cbSize;
    TavWinRect rcMonitor;
    TavWinRect rcWork;
    unsigned long dwFlags;
};
__declspec(dllimport) void* __stdcall MonitorFromWindow(void* window, unsigned long flags);
__declspec(dllimport) int __stdcall GetMonitorInfoW(void* monitor, TavWinMonitorInfo* info);
__declspec(dllimport) unsigned __stdcall GetDpiForWindow(void* window);
}
#endif

namespace tav::ui {

#ifdef _WIN32

std::optional<NativeMonitorInfo> native_monitor_info(std::uintptr_t window_handle) noexcept {
    constexpr unsigned long MONITOR_DEFAULTTONEAREST = 2;
    void* monitor = MonitorFromWindow(reinterpret_cast<void*>(window_handle), MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr) {
        return std::nullopt;
    }
    TavWinMonitorInfo info{};
    info.cbSize = sizeof(TavWinMonitorInfo);
    if (GetMonitorInfoW(monitor, &info) == 0) {
        return std::nullopt;
    }
    return NativeMonitorInfo{{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom},
                             {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom}};
}

std::optional<unsigned> native_window_dpi(std::uintptr_t window_handle) noexcept {
    if (window_handle == 0) {
        return std::nullopt;
    }
    const unsigned dpi = GetDpiForWindow(reinterpret_cast<void*>(window_handle));
    if (dpi == 0) {
        return std::nullopt;
    }
    return dpi;
}

#else

std::optional<NativeMonitorInfo> native_monitor_info(std::uintptr_t) noexcept { return std::nullopt; }

std::optional<unsigned> native_window_dpi(std::uintptr_t) noexcept { return std::nullopt; }

#endif

}  // namespace tav::ui
