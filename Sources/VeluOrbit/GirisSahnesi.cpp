/*
 * Keeps the scene's root layer, fixed at 720 × 480, and the last state passed to guncelle, which
 * does not read the photo list. The optional-returning methods answer with nothing, and the
 * pointer and drag handlers that return a value answer false, so a caller learns that there is no
 * picture and that the event was not taken. kalp and velu fill their cache on first use.
 */
#include "GirisSahnesi.h"

#include "GirisOyunu.h"

using namespace platform::layers;

GirisSahnesi::GirisSahnesi(QObject* parent) : QObject(parent), kok_(Layer::make()) {
    kok_->setFrame(QRectF(0, 0, 720, 480));
}

GirisSahnesi::~GirisSahnesi() = default;

void GirisSahnesi::guncelle(const SahneDurumu& yeni, const std::vector<SahneFotosu>&) {
    durum_ = yeni;
}
void GirisSahnesi::dilDegisti() {}
void GirisSahnesi::sahneyiKur(bool) {}
void GirisSahnesi::kariKur() {}
void GirisSahnesi::opaklikSolukla(const LayerPtr&, double, double) {}
std::optional<QImage> GirisSahnesi::simge(const QString&, double, const QColor&) {
    return std::nullopt;
}
// The outer optional records that the picture was asked for, the inner one whether there is one.
// The returned reference points into the member, so it must not outlive the scene.
const std::optional<QImage>& GirisSahnesi::kalp() {
    if (!kalp_) kalp_ = std::optional<QImage>();
    return *kalp_;
}
const std::optional<QImage>& GirisSahnesi::velu() {
    if (!velu_) velu_ = std::optional<QImage>();
    return *velu_;
}
void GirisSahnesi::klasoruCiz() {}
void GirisSahnesi::klasoruTasi(double, double, double, bool) {}
void GirisSahnesi::klasoruTitret() {}
void GirisSahnesi::klasorYut(double) {}
void GirisSahnesi::klasoruKaldir(bool) {}
void GirisSahnesi::fotolariEsle(const std::vector<SahneFotosu>&) {}
LayerPtr GirisSahnesi::fotoKarti(const QImage&) {
    return Layer::make();
}
std::optional<QImage> GirisSahnesi::yesiliSil(const QImage&) {
    return std::nullopt;
}
std::pair<QPointF, double> GirisSahnesi::yuva(int, int) const {
    return {};
}
std::optional<GirisSahnesi::Hedef> GirisSahnesi::hedef(QPointF) const {
    return std::nullopt;
}
void GirisSahnesi::mouseMoved(QPointF) {}
void GirisSahnesi::mouseExited() {}
bool GirisSahnesi::mouseDown(QPointF) {
    return false;
}
bool GirisSahnesi::draggingEntered(const QMimeData&) {
    return false;
}
bool GirisSahnesi::draggingUpdated() {
    return false;
}
void GirisSahnesi::draggingExited() {}
void GirisSahnesi::draggingEnded() {}
bool GirisSahnesi::performDragOperation(const QMimeData&, QPointF) {
    return false;
}
