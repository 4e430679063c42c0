// Loading a frame set into the pet view and taking its numbers into the controller.
#include "PetController.h"
#include "PetView.h"
#include "Platform/system/Log.h"

bool PetController::loadFrameSet(const QString& folder) {
    if (!view) return false;
    const QJsonObject manifest = FrameSet::readManifest(folder);
    const double t0 = now();
    const int n = view->loadFrames(folder, manifest);
    if (n == 0) return false;

    framesMode = true;
    useSprites = true;
    view->setSpritesVisible(true);
    // The benchmark switches between sprites and the live cat, and times both.
    if (!bench) view->releaseRenderer();

    const FrameSet::Tuning t = FrameSet::tuning(manifest);
    walkPhaseRate = t.walkPhaseRate;
    walkSpeed = t.walkSpeed;
    if (t.hoverBox) hoverBox = t.hoverBox;
    turnDuration = t.turnDuration;
    runPhaseRate = t.runPhaseRate;
    runSpeed = t.runSpeed;
    swatSeconds = t.swatSeconds;
    extraMoves.clear();
    for (auto it = view->extraSets.cbegin(); it != view->extraSets.cend(); ++it)
        if (!it.value().frames.empty()) extraMoves.insert(it.key());

    turnFrom.reset();
    lastFacing = facing;

    platform::logLine(QString::asprintf(
        "[velu] %d hazır kare yüklendi (%s) · %.2f sn · bellek %.0f MB · yürüme %.0f nokta/sn", n,
        qUtf8Printable(FrameSet::displayName(folder)), now() - t0,
        double(view->spriteMemoryBytes) / 1048576.0, walkSpeed));
    return true;
}
