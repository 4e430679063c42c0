/*
 * Walks the scene layer's direct children in order and returns the first whose name matches,
 * without descending further.
 */
#include "support/SahneKatmani.h"

#include "Sahne/GirisSahnesi.h"

namespace testsupport {

platform::layers::LayerPtr sahneKatmani(const GirisSahnesi& sahne, const char* ad) {
    for (const platform::layers::LayerPtr& l : sahne.katman()->sublayers())
        if (l->name == QLatin1String(ad)) return l;
    return nullptr;
}

} // namespace testsupport
