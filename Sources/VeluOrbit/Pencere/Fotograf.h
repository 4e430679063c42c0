#pragma once

#include "AdimGorunumu.h"
#include "Temel/GirisKiti.h"

#include <memory>
#include <optional>

// The photo step: title, privacy note, the photo count with its hint over the scene's folder, the flow's
// warning, Back and Continue.
class Fotograf : public AdimGorunumu {
public:
    explicit Fotograf(const AdimBaglami& baglam);

    std::vector<GirisKontrol*> kontroller() const override;
    std::vector<ErisimEtiketi> erisimEtiketleri() const override;
    void ekranaGeldi() override;
    bool varsayilaniCalistir() override;

    // Shows a photo count and warning (what the flow holds; called on its changes).
    void goster(int fotoSayisi, const std::optional<QString>& uyari);

    YaziDugmesi& geriDugmesi() const { return *geri_; }
    AnaDugme& devamDugmesi() const { return *devam_; }
    // The count row's symbol and text, and the hint line.
    const QString& sayiSimgesi() const { return sayiSimgesi_; }
    const QString& sayiMetni() const { return sayiMetni_; }
    const QString& ipucuMetni() const { return ipucuMetni_; }
    // The warning shown at the left of the bottom row, if any.
    const Not* uyariNotu() const { return uyari_.get(); }
    const Baslik& baslik() const { return *baslik_; }

private:
    void sayiKur(int n, bool gecisli);
    void uyariKur(const std::optional<QString>& uyari);
    void fotograflarDegisti();

    std::unique_ptr<Baslik> baslik_;
    std::unique_ptr<Yazi> gizlilik_;
    std::unique_ptr<YaziDugmesi> geri_;
    std::unique_ptr<AnaDugme> devam_;
    std::unique_ptr<Not> uyari_;
    std::optional<QString> uyariMetni_;
    platform::layers::LayerPtr alt_, sayiBlogu_, sayiSatiri_, sayiYazisi_, ipucuYazisi_;
    Sirali gizlilikGiris_, altGiris_, sayiGiris_;
    int sayi_ = -1;
    QString sayiSimgesi_, sayiMetni_, ipucuMetni_;
};
