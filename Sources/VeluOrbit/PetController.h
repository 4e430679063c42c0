#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class WorldTracker;

// The one desktop pet. For now it carries the members the application delegate uses; its frame
// loop, behaviour and motion are added with the pet itself.
class PetController : public QObject {
    Q_OBJECT
public:
    struct HoverBox {
        double rx = 0, ry = 0, cy = 0;
    };

    explicit PetController(QObject* parent = nullptr);
    ~PetController() override;

    void start();

    void attention();
    void celebrate();
    void releaseStay();
    void arrive(const QString& frames, QPointF above, std::optional<quint32> on,
                std::function<void()> landed);

    bool isAirborne() const { return false; }

    WorldTracker* tracker = nullptr; // owned by the pet, shared with the snow
    std::optional<QString> initialFrames;
    QPointF pos;
    std::optional<HoverBox> hoverBox;
    bool hiddenForFullscreen = false;
    bool lively = false;
    bool stay = false;
    bool snowing = false;

private:
    std::unique_ptr<WorldTracker> ownTracker_;
};
