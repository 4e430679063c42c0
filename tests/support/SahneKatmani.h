#pragma once

#include "Platform/layers/Layers.h"

class GirisSahnesi;

namespace testsupport {

// The onboarding scene's direct sublayer named `ad` ("arkaOyuncular", "onOyuncular", "etiketler", "efekt",
// ...), or null when there is none.
platform::layers::LayerPtr sahneKatmani(const GirisSahnesi& sahne, const char* ad);

} // namespace testsupport
