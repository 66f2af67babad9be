// ovt_engine/widgets/NewsTooltip.cpp
#include "ovt_engine/widgets/NewsTooltip.hpp"

namespace tav::ovt_engine {

QString news_tooltip_markup(std::string_view plain) {
    const QString text = QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size()));
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace tav::ovt_engine
