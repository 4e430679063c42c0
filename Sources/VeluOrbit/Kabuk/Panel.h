#pragma once

#include "Temel/YaziTipi.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

// One thing the user did in the menu-bar panel. Six kinds carry a value (a number, a switch state or a
// command identifier), seven carry none.
struct PanelEylemi {
    enum class Tur {
        kar,
        onden,
        simgeler,
        uyku,
        komut,
        duvar,
        supur,
        kartopu,
        gel,
        duvarGeri,
        giris,
        menu,
        cik
    };

    Tur tur = Tur::cik;
    int sayi = 0;      // kar: the level; duvar: the wallpaper's index
    bool acik = false; // onden, simgeler, uyku
    QString metin;     // komut: the command identifier

    static PanelEylemi kar(int n) { return {Tur::kar, n, false, {}}; }
    static PanelEylemi onden(bool b) { return {Tur::onden, 0, b, {}}; }
    static PanelEylemi simgeler(bool b) { return {Tur::simgeler, 0, b, {}}; }
    static PanelEylemi uyku(bool b) { return {Tur::uyku, 0, b, {}}; }
    static PanelEylemi komut(const QString& id) { return {Tur::komut, 0, false, id}; }
    static PanelEylemi duvar(int i) { return {Tur::duvar, i, false, {}}; }
    static PanelEylemi yalin(Tur t) { return {t, 0, false, {}}; }

    bool operator==(const PanelEylemi&) const = default;
};

// The panel's model: what the owner copies in before the panel opens. Every change of a field emits
// `degisti`, and the view redraws; `eylem` is the owner's action handler and is not observed.
class PanelModeli : public QObject {
    Q_OBJECT
public:
    struct Duvar {
        QString baslik;
        QImage resim; // null: no thumbnail
    };

    explicit PanelModeli(QObject* parent = nullptr) : QObject(parent) {}

    int kar() const { return kar_; }
    // Whether snow can be drawn on this desktop at all (it cannot without a compositing manager).
    bool karCizilebilir() const { return karCizilebilir_; }
    bool onden() const { return onden_; }
    bool simgeler() const { return simgeler_; }
    const std::optional<QString>& ad() const { return ad_; }
    bool uyuyor() const { return uyuyor_; }
    const QImage& portre() const { return portre_; }
    const std::optional<QString>& girisBasligi() const { return girisBasligi_; }
    bool lazerAcik() const { return lazerAcik_; }
    bool eskiDuvarVar() const { return eskiDuvarVar_; }
    const std::vector<Duvar>& duvarlar() const { return duvarlar_; }

    void setKar(int v) { yaz(kar_, v); }
    void setKarCizilebilir(bool v) { yaz(karCizilebilir_, v); }
    void setOnden(bool v) { yaz(onden_, v); }
    void setSimgeler(bool v) { yaz(simgeler_, v); }
    void setAd(const std::optional<QString>& v) { yaz(ad_, v); }
    void setUyuyor(bool v) { yaz(uyuyor_, v); }
    // A portrait image whose device pixel ratio gives its size in points; null: none.
    void setPortre(const QImage& v) {
        portre_ = v;
        emit degisti();
    }
    void setGirisBasligi(const std::optional<QString>& v) { yaz(girisBasligi_, v); }
    void setLazerAcik(bool v) { yaz(lazerAcik_, v); }
    void setEskiDuvarVar(bool v) { yaz(eskiDuvarVar_, v); }
    void setDuvarlar(std::vector<Duvar> v) {
        duvarlar_ = std::move(v);
        emit degisti();
    }

    std::function<void(const PanelEylemi&)> eylem = [](const PanelEylemi&) {};

signals:
    void degisti();

private:
    // Every write notifies, as a published property does, even when the value is the same.
    template <typename T, typename U> void yaz(T& field, const U& value) {
        field = value;
        emit degisti();
    }

    int kar_ = 0;
    bool karCizilebilir_ = true;
    bool onden_ = true;
    bool simgeler_ = false;
    std::optional<QString> ad_;
    bool uyuyor_ = false;
    QImage portre_;
    std::optional<QString> girisBasligi_;
    bool lazerAcik_ = false;
    bool eskiDuvarVar_ = false;
    std::vector<Duvar> duvarlar_;
};

// The panel's palette.
namespace PanelRenk {
const QColor& murekkep();
const QColor& mercan();
const QColor& turuncu();
const QColor& pembe();
const QColor& lila();
const QColor& sari();
const QColor& zeminUst();
const QColor& zeminAlt();
// The colour at an opacity 0...1.
QColor saydam(const QColor& c, double opacity);
} // namespace PanelRenk

// The panel's view: draws the model, 308 points wide and as high as its content, and turns clicks into
// actions. It reads nothing but its model and the interface language.
class PanelGorunumu : public QWidget {
    Q_OBJECT
public:
    static constexpr int genislik = 308;

    explicit PanelGorunumu(PanelModeli* m, QWidget* parent = nullptr);
    const PanelModeli* model() const { return m_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // One clickable element of the current layout (for tests and hit testing), in points.
    struct Oge {
        enum class Tur {
            secenekler,
            segment,
            onden,
            simgeler,
            supur,
            kartopu,
            gel,
            uyku,
            topla,
            lazer,
            duvar,
            duvarGeri,
            giris,
            cik
        };
        Tur tur;
        QRectF alan;
        int sira = 0; // segment: level; duvar: index
        bool etkin = true;
    };
    std::vector<Oge> ogeler() const;
    // The element of that kind (and index), if the current layout has it.
    std::optional<Oge> oge(Oge::Tur tur, int sira = 0) const;
    // What a click on the element does (write first, then send); nothing for a disabled one.
    void tikla(const Oge& oge);
    // The element's visible title (the options button, which shows only a symbol, by its tooltip).
    QString baslik(Oge::Tur tur, int sira = 0) const;
    // The enabled element that Tab and Shift+Tab reached and Space presses, if any.
    std::optional<Oge> odakliOge() const;

    // A one-line title in a width: drawn at its own size when it fits, else shrunk just enough, to no less
    // than 80 %; only a title too wide even then is cut and ends in an ellipsis.
    struct TekSatir {
        QString metin;
        YaziTipi font;
    };
    static TekSatir tekSatir(const QString& metin, const YaziTipi& font, double genislik);
    // The command buttons' title face and the room a title has in a button of that width.
    static YaziTipi dugmeYazisi();
    static double dugmeBasligiGenisligi(double dugmeGenisligi);

    // The section heading as shown: the title upper-cased by the rules of the interface language.
    static QString baslikYazisi(const QString& title);
    // The pet status line.
    static QString durumYazisi(const PanelModeli& m);
    // Why light and heavy snow cannot be chosen, shown under the picker while snow cannot be drawn.
    static QString karYokNotu();

    // The picker's selection mark position in segments (animated toward `kar`).
    double isaretKonumu() const { return isaret_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool event(QEvent*) override;
    bool focusNextPrevChild(bool ileri) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Yerlesim;
    Yerlesim yerlestir() const;
    void modelDegisti();

    QPointer<PanelModeli> m_;
    std::optional<std::pair<Oge::Tur, int>> odak_; // checked against the current layout before use
    double isaret_ = 0;
    int hedefKar_ = 0;
    QVariantAnimation isaretAnim_;
    std::optional<Oge> basili_;
    // The pressed button shrinks to 96% and springs back; olcekli_ is the one whose scale is animating.
    std::optional<Oge> olcekli_;
    double olcek_ = 1.0;
    QVariantAnimation olcekAnim_;
    void olcekle(double to);
};
