// ui/native_window_metrics.hpp
//
// The two window-manager questions Qt cannot answer exactly on Windows: the
// monitor's true work area (Qt's available geometry can lag behind a moved
// taskbar) and the window's DPI. Elsewhere both give nothing and callers use
// Qt's own values.
#pragma once

#include <cstdint>
#include <optional>

namespace tav::ui {

struct NativeRect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

struct NativeMonitorInfo {
    NativeRect monitor;
    NativeRect work;
};

//! The monitor nearest to the native window (handle 0: no window). Nothing
//! when the platform has no such query or the query fails.
[[nodiscard]] std::optional<NativeMonitorInfo> native_monitor_info(std::uintptr_t window_handle) noexcept;

//! The window's DPI (96 is 100 %). Nothing outside Windows or on failure.
[[nodiscard]] std::optional<unsigned> native_window_dpi(std::uintptr_t window_handle) noexcept;

}  // namespace tav::ui
