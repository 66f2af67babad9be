// indicator_engine_v2/indicator_engine_v2.hpp
//
// The engine's public interface in one include: records, model contract,
// context, primitives and registry; the runtime pieces; the manager and its
// file; the market-session presets, model and chart bridge.
#pragma once

#include "indicator_engine_v2/CalculationEngine.hpp"
#include "indicator_engine_v2/DirtyInputSet.hpp"
#include "indicator_engine_v2/DirtyPropagationEngine.hpp"
#include "indicator_engine_v2/IndicatorBaseModel.hpp"
#include "indicator_engine_v2/IndicatorConfig.hpp"
#include "indicator_engine_v2/IndicatorDefinition.hpp"
#include "indicator_engine_v2/IndicatorDependencyGraph.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/IndicatorLifecycleTracker.hpp"
#include "indicator_engine_v2/IndicatorOutputCache.hpp"
#include "indicator_engine_v2/IndicatorPaneLayout.hpp"
#include "indicator_engine_v2/IndicatorPrimitive.hpp"
#include "indicator_engine_v2/IndicatorPublicationLayer.hpp"
#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "indicator_engine_v2/IndicatorRuntime.hpp"
#include "indicator_engine_v2/IndicatorRuntimeContext.hpp"
#include "indicator_engine_v2/IndicatorTemplateStore.hpp"
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"
#include "indicator_engine_v2/LegacyIndicatorAdapters.hpp"
#include "indicator_engine_v2/LegacyParity.hpp"
#include "indicator_engine_v2/SessionCalculator.hpp"
#include "indicator_engine_v2/SessionOverlayData.hpp"
#include "indicator_engine_v2/SessionPreset.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "indicator_engine_v2/SharedDataProviderCache.hpp"
#include "indicator_engine_v2/indicator_chart_bridges.hpp"
#include "indicator_engine_v2/planned_catalogue.hpp"
#include "indicator_engine_v2/session_chart_bridge.hpp"
