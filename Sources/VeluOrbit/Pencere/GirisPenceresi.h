#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class GirisAkisi;
class GirisGorunumu;
class GirisPencereDurumu;
class QWidget;
class QVariantAnimation;

// The controller of the first-run window: builds the 720 × 480 borderless window with the onboarding card on
// first show, places it, fades it in and out, switches the onboarding music with it, opens the photo picker
// on it, and tells its owner when a close has finished. With VELU_GIRIS_TEST it also listens for the test
// commands of com.velu.orbit.giris.
class GirisPenceresi : public QObject {
    Q_OBJECT
public:
    explicit GirisPenceresi(GirisAkisi* akis, QObject* parent = nullptr);
    ~GirisPenceresi() override;

    void goster();
    // The window's frame in global points while it is shown and not fading out.
    std::optional<QRectF> cerceve() const;
    void kapat();
    // Opens the photo picker on the window (nothing before the window exists).
    void fotoSec();

    QWidget* panel() const { return panel_; }
    quint32 panelWindowNumber() const;
    GirisPencereDurumu* durum() const { return durum_; }
    // The card shown in the window (none before the first show).
    GirisGorunumu* hosting() const { return hosting_; }
    // The open photo picker, if any.
    QWidget* fotoSecici() const { return secici_; }

    std::function<void()> kapandi;

    // Test hook: listen for com.velu.orbit.giris; run one command; write a PNG of the card.
    void kancayiKur();
    void kanca(const QString& komut);
    void goruntuKaydet(const QString& yol);

    // A test command taken apart: what it asks for and its argument.
    struct Komut {
        enum class Tur {
            foto,
            tur,
            ad,
            dil,
            muzik,
            tikla,
            goruntu,
            basla,
            sil,
            devam,
            geri,
            yeniden,
            degistir,
            ertele,
            kapat,
            goster,
            bilinmeyen
        } tur = Tur::bilinmeyen;
        QString metin;                // the rest after a prefix word (untrimmed)
        QStringList dosyalar;         // foto: the paths, in order
        std::optional<QPointF> nokta; // tikla: exactly two finite numbers
    };
    static Komut ayristir(const QString& komut);

private:
    QWidget* kur();
    void solukla(double hedef, int milisaniye, bool kapanis);

    QPointer<GirisAkisi> akis_;
    GirisPencereDurumu* durum_ = nullptr;
    QWidget* panel_ = nullptr;
    GirisGorunumu* hosting_ = nullptr;
    QPointer<QVariantAnimation> solma_;
    QPointer<QWidget> secici_;
    bool kapaniyor_ = false;
    bool sessiz_ = false;
};
