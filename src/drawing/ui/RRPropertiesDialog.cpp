// drawing/ui/RRPropertiesDialog.cpp
#include "drawing/ui/RRPropertiesDialog.hpp"

#include "drawing/RRPropertyFramework.hpp"

namespace tav::drawing {

RRPropertiesDialog::RRPropertiesDialog(DrawingObjectPtr item, DrawingTemplateStore* template_store,
                                       ChangedCallback changed, QWidget* parent)
    : DrawingPropertiesDialog(std::move(item), rr_property_framework(), template_store, std::move(changed), parent) {}

}  // namespace tav::drawing
