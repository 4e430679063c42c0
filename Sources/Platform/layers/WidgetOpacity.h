#pragma once

#include "Platform/layers/Layer.h"

class QWidget;

namespace platform::layers {

// A platform widget that stands over a drawn layer (a text field over its capsule) cannot be composited
// into the layer tree, so it would pop in while the layer fades. This keeps the widget at the opacity the
// layer presents on screen, its own times its superlayers', from now on and frame by frame for as long as
// that opacity keeps changing; once it rests at full opacity the widget is drawn plainly again. Stops by
// itself when the widget or the layer goes.
void followPresentedOpacity(QWidget* widget, const LayerPtr& layer);

// The opacity `layer` presents at this moment: its presentation opacity times its superlayers', 0 … 1.
double presentedOpacity(const Layer& layer);

} // namespace platform::layers
