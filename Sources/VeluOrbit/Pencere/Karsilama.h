#pragma once

#include "AdimGorunumu.h"
#include "Temel/GirisKiti.h"

#include <memory>

// The welcome step: the greeting landing letter by letter, the slogan, the start button and a hint to pat
// the animals passing behind.
class Karsilama : public AdimGorunumu {
public:
    explicit Karsilama(const AdimBaglami& baglam);

    std::vector<GirisKontrol*> kontroller() const override;
    std::vector<ErisimEtiketi> erisimEtiketleri() const override;
    void ekranaGeldi() override;
    bool varsayilaniCalistir() override;

    // Paces the entries to the greeting: 1 in Arabic, else the number of the greeting's characters.
    int n() const { return n_; }
    const HarfHarf& selam() const { return *selam_; }
    const Slogan& slogan() const { return *slogan_; }
    AnaDugme& baslaDugmesi() const { return *dugme_; }
    const Sirali& dugmeGirisi() const { return dugmeGiris_; }
    const Sirali& ipucuGirisi() const { return ipucuGiris_; }
    const Yazi& ipucu() const { return *ipucu_; }

private:
    int n_ = 1;
    std::unique_ptr<HarfHarf> selam_;
    std::unique_ptr<Slogan> slogan_;
    std::unique_ptr<AnaDugme> dugme_;
    std::unique_ptr<Yazi> ipucu_;
    Sirali dugmeGiris_, ipucuGiris_;
};
