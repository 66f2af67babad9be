// drawing/ui/RRPropertiesDialog.hpp
//
// The properties dialog opened for a risk/reward drawing with the
// risk/reward property framework. The services open DrawingPropertiesDialog
// directly; this is the named form for callers that want the pairing fixed.
#pragma once

#include "drawing/ui/DrawingPropertiesDialog.hpp"

namespace tav::drawing {

class RRPropertiesDialog : public DrawingPropertiesDialog {
public:
    //! `template_store` defaults to the process-wide drawing template store.
    explicit RRPropertiesDialog(DrawingObjectPtr item, DrawingTemplateStore* template_store = nullptr,
                                ChangedCallback changed = {}, QWidget* parent = nullptr);
};

}  // namespace tav::drawing
