#pragma once

#include "AdimGorunumu.h"
#include "Temel/GirisKiti.h"

#include <memory>
#include <optional>

// The production step: heading, the stage (or the lost connection), percentage and bar, the score of the
// mini-game; on failure an error card with "Change photos" and "Try again".
class UretimAdimi : public AdimGorunumu {
public:
    // What the view shows, read from the flow and the window state.
    struct Durum {
        std::optional<QString> hata; // the failure's message; none while running
        QString asama;
        bool baglantiKoptu = false;
        double ilerleme = 0;
        int skor = 0;
    };

    explicit UretimAdimi(const AdimBaglami& baglam);

    std::vector<GirisKontrol*> kontroller() const override;
    std::vector<ErisimEtiketi> erisimEtiketleri() const override;
    void ekranaGeldi() override;
    bool varsayilaniCalistir() override;

    void goster(const Durum& d);
    const Durum& durum() const { return durum_; }

    // Whole percent of a progress value, halves away from zero.
    static int yuzdeDegeri(double ilerleme);
    // Width of the bar's fill for a progress value (at least 8 of 300).
    static double cubukGenisligi(double ilerleme);

    // Pieces, for tests.
    const QString& asamaMetni() const { return asamaMetni_; }
    QColor asamaRengi() const { return asamaRengi_; }
    const QString& yuzdeMetni() const { return yuzdeMetni_; }
    const QString& skorMetni() const { return skorMetni_; }
    bool hataKartiVar() const { return bool(hataKarti_); }
    const QString& hataMetni() const { return hataMetni_; }
    YaziDugmesi* degistirDugmesi() const { return durum_.hata ? degistir_.get() : nullptr; }
    AnaDugme* yenidenDugmesi() const { return durum_.hata ? yeniden_.get() : nullptr; }
    const platform::layers::LayerPtr& dolgu() const { return dolgu_; }
    const platform::layers::LayerPtr& ilerlemeSutunu() const { return sutun_; }
    const platform::layers::LayerPtr& skorCipi() const { return cip_; }
    const platform::layers::LayerPtr& yuzdeYazisi() const { return yuzde_; }

private:
    Durum akistanOku() const;
    void yenile();
    void hataKur(bool gecisli);
    void asamaKur(bool gecisli);
    // `onceki`: the value shown before, when the new one is to arrive with a counting transition.
    void yuzdeKur(std::optional<int> onceki = std::nullopt);
    void cubukKur(bool gecisli);
    void skorKur(std::optional<int> onceki = std::nullopt);
    void altKur(bool gecisli);

    Durum durum_;
    bool ilk_ = true;
    std::unique_ptr<Yazi> baslik_, altBaslik_;
    Sirali baslikGiris_, altBaslikGiris_, altGiris_;
    platform::layers::LayerPtr alt_;
    // running: progress column and score chip
    platform::layers::LayerPtr sutun_, asama_, yuzde_, iz_, dolgu_, cip_;
    // failed: error card and the two buttons
    platform::layers::LayerPtr hataKarti_, hataButonlari_;
    std::unique_ptr<YaziDugmesi> degistir_;
    std::unique_ptr<AnaDugme> yeniden_;
    QString asamaMetni_, yuzdeMetni_, skorMetni_, hataMetni_;
    QColor asamaRengi_;
    QString asamaKimligi_;
};
