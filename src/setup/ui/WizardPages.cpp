// setup/ui/WizardPages.cpp
//
// The page contracts are declared in their header; this file gives them a
// translation unit, where their meta-objects and type information live.
#include "setup/ui/WizardPages.hpp"
