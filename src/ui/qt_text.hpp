// ui/qt_text.hpp
//
// The conversions between the model's UTF-8 texts and Qt's strings.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace tav::ui {

[[nodiscard]] inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace tav::ui
