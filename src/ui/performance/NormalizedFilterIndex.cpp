// ui/performance/NormalizedFilterIndex.cpp
#include "ui/performance/NormalizedFilterIndex.hpp"

namespace tav::ui {

QString normalized_filter_text(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

}  // namespace tav::ui
