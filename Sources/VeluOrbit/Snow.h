#pragma once

#include "PetController.h"

#include <QObject>
#include <QPointer>

class WorldTracker;

// The winter scene's one controller. For now it holds the settings the delegate applies and logs
// them; the flakes, piles and snowballs come with the snow itself.
class SnowController : public QObject {
    Q_OBJECT
public:
    enum class Level { off = 0, light = 1, heavy = 2 };
    enum class Smoothness { balanced = 20, smooth = 30 };

    SnowController(WorldTracker* tracker, PetController* pet, QObject* parent = nullptr);

    void setLevel(Level level);
    void setIcons(bool on);
    Level level() const { return level_; }

    bool nearEnabled = true;
    Smoothness smoothness = Smoothness::balanced;

private:
    WorldTracker* tracker_;
    QPointer<PetController> pet_;
    Level level_ = Level::off;
    bool icons_ = false;
};
