#pragma once

#include "Temel/GirisKiti.h"

#include <QImage>
#include <optional>

// The onboarding card's background picture ("zemin.jpg" of the asset folder), read once per process; none
// when there is no asset folder or the file is no readable picture.
std::optional<QImage> zeminResmi();
// The blurred copy of zeminResmi used by the glass surfaces (Gaussian, sigma 30 px, edges clamped), made
// once per process on first use; its device pixel ratio makes it 720 × 480 points.
std::optional<QImage> bulanikZemin();

// A frosted-glass surface of the card (camZemin) over the card's own blurred background.
platform::layers::LayerPtr camZemin(const QRectF& kartCercevesi, const QPainterPath& sekil, double koyuluk);
