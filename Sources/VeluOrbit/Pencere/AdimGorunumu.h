#pragma once

#include "Akis/GirisAkisi.h"
#include "Platform/layers/Layers.h"
#include "Temel/GirisKontrol.h"

#include <QObject>
#include <memory>
#include <vector>

class GirisPencereDurumu;
class QWidget;

// What a step view is built with.
struct AdimBaglami {
    GirisAkisi* akis = nullptr;
    GirisPencereDurumu* pencere = nullptr;
    bool azHareket = false;
    // The card widget: parent for the few platform widgets a step needs (the name field). Its Qt
    // coordinates are y down; card point (x, y) is widget point (x, 480 − y).
    QWidget* kart = nullptr;
};

// The view of one onboarding step inside the step area under the top bar. Its layer `kok` has the bounds
// of the step area, 720 × 436 points (y up); the root view places it, runs its enter and leave
// transitions and routes the mouse to its controls. It observes the flow and the window state itself.
class AdimGorunumu : public QObject {
    Q_OBJECT
public:
    explicit AdimGorunumu(const AdimBaglami& baglam);
    ~AdimGorunumu() override;

    const platform::layers::LayerPtr& kok() const { return kok_; }
    // Front-most first.
    virtual std::vector<GirisKontrol*> kontroller() const = 0;
    // Its texts as assistive technology reads them, top to bottom.
    virtual std::vector<ErisimEtiketi> erisimEtiketleri() const { return {}; }
    // The view is now on screen: start its staggered entries.
    virtual void ekranaGeldi() = 0;
    // Return was pressed: run the default button when there is one and it is enabled.
    virtual bool varsayilaniCalistir() { return false; }

    static constexpr double genislik = 720;
    static constexpr double yukseklik = 436;

    // The language of the step area reads right to left ("ar"): rows and alignments are mirrored.
    bool sagdanSola() const { return sagdanSola_; }
    bool ekranda() const { return ekranda_; }

protected:
    // A frame laid out left to right, mirrored in a right-to-left step area.
    QRectF yansit(const QRectF& soldanSaga) const;
    // The default button's part of varsayilaniCalistir: runs `dugme` when it is enabled.
    static bool etkinseTetikle(GirisKontrol& dugme);

    AdimBaglami baglam_;
    platform::layers::LayerPtr kok_;
    bool sagdanSola_ = false;
    bool ekranda_ = false;
};

// The view for a step of the flow.
std::unique_ptr<AdimGorunumu> adimGorunumuYap(GirisAkisi::Adim adim, const AdimBaglami& baglam);
