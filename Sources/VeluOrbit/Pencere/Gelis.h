#pragma once

#include "AdimGorunumu.h"
#include "Temel/GirisKiti.h"

#include <QLineEdit>
#include <QPointer>
#include <memory>

// The arrival step: waits for the pet to land on the window, asks for its name (or lets the naming be
// put off) and says goodbye.
class Gelis : public AdimGorunumu {
public:
    enum class Hal { bekliyor, ad, veda };

    explicit Gelis(const AdimBaglami& baglam);
    ~Gelis() override;

    std::vector<GirisKontrol*> kontroller() const override;
    std::vector<ErisimEtiketi> erisimEtiketleri() const override;
    void ekranaGeldi() override;
    bool varsayilaniCalistir() override;

    // The sub-state the flow is in.
    static Hal halOf(const GirisAkisi& akis);
    Hal hal() const { return hal_; }
    // The name field (a child of the card widget), while naming.
    QLineEdit* adAlani() const { return alan_; }
    bool adOdakta() const { return adOdakta_; }
    const Baslik* baslik() const { return baslik_.get(); }
    AnaDugme* anaDugme() const { return ana_.get(); }
    YaziDugmesi* erteleDugmesi() const { return ertele_.get(); }
    // The name field's frame in the step area (card points).
    static QRectF alanCercevesi(double baslikAlti);
    const platform::layers::LayerPtr& alanKatmani() const { return alanKatmani_; }
    GirisKontrol* alanKontrolu() const { return alanKontrolu_.get(); }

private:
    void halKur(bool gecisli);
    void kaydet(bool ertele);
    void adDegisti();
    void alanGirisiniPlanla();
    void alaniGoster();
    void odakGoster(bool odak);

    Hal hal_ = Hal::bekliyor;
    platform::layers::LayerPtr sahne_; // the current sub-state's layers
    std::unique_ptr<Baslik> baslik_;
    std::unique_ptr<AnaDugme> ana_;
    std::unique_ptr<YaziDugmesi> ertele_;
    std::vector<std::unique_ptr<DugmeTabani>> eskiDugmeler_;
    // The capsule around the field: a click on its round ends puts the keyboard focus into the field.
    std::unique_ptr<GirisKontrol> alanKontrolu_;
    Sirali alanGiris_, altGiris_;
    platform::layers::LayerPtr alanKatmani_;
    std::shared_ptr<platform::layers::ShapeLayer> cerceve_;
    QPointer<QLineEdit> alan_;
    bool adOdakta_ = false;
    bool alanGonderdi_ = false; // the field just submitted this Return
    quint64 nesil_ = 0;
};
