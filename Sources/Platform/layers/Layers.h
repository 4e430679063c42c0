#pragma once

// The layer engine: retained layer trees drawn into LayerHost widgets, explicit animations, transactions.
#include "Platform/layers/Animation.h"
#include "Platform/layers/Layer.h"
#include "Platform/layers/LayerEngine.h"
#include "Platform/layers/LayerHost.h"
#include "Platform/layers/LayerValue.h"
#include "Platform/layers/TimingFunction.h"
