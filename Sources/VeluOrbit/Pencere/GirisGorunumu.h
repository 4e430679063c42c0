#pragma once

#include "Akis/GirisAkisi.h"
#include "Platform/layers/Layers.h"
#include "Sahne/GirisSahnesi.h"
#include "Temel/GirisKontrol.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AdimGorunumu;
class GirisPencereDurumu;
class QMenu;

// The onboarding card: one 720 × 480 point layer tree (y up, origin bottom left) with, back to front, the
// background picture and its night tint, the scene, the top bar and the step area with the current step view,
// and the 1 pt border, clipped to a rounded rectangle. It derives everything it shows from the flow model and
// the window state and redraws on their signals; it hosts the scene (creates it, wires its callbacks and
// pushes the flow's snapshot into it) and routes the pointer, drags and keys: to the controls of the top bar
// and the step view first, else to the scene, and an unused press moves the window.
class GirisGorunumu : public platform::layers::LayerHost {
    Q_OBJECT
public:
    GirisGorunumu(GirisAkisi* akis, GirisPencereDurumu* pencere, QWidget* parent = nullptr);
    ~GirisGorunumu() override;

    static constexpr double genislik = 720;
    static constexpr double yukseklik = 480;
    static constexpr double ustYukseklik = 44;
    static constexpr double koseYaricapi = 26;

    // The snapshot of the flow that the scene takes over.
    static SahneDurumu sahneDurumu(const GirisAkisi& akis);
    // The logo "marka/logo-yatay-acik.png" of the resources folder, loaded once per process.
    static const std::optional<QImage>& logo();
    // The logo as found under a resources folder (none without the folder or a readable picture).
    static std::optional<QImage> logoYukle(const QString& kaynakKlasoru);

    // Card points (y up) from widget points (y down) and back.
    static QPointF kartNoktasi(QPointF widgetNoktasi) {
        return {widgetNoktasi.x(), yukseklik - widgetNoktasi.y()};
    }
    static QPointF widgetNoktasi(QPointF kartNoktasi) {
        return {kartNoktasi.x(), yukseklik - kartNoktasi.y()};
    }

    GirisSahnesi* sahne() const { return sahne_; }
    // The step view on screen (none while the step has no view).
    AdimGorunumu* adimGorunumu() const { return adim_.get(); }
    // The identity of the step view: the step's number, a hyphen and the language code ("1-tr").
    const QString& adimAnahtari() const { return adimAnahtari_; }

    // The front-most enabled control under a card point: the top bar's, then the step view's.
    GirisKontrol* kontrol(QPointF kartNoktasi) const;
    // The top bar's controls, left to right: the language menu, the music button, the close button.
    std::vector<GirisKontrol*> ustKontroller() const;
    // What assistive technology finds on the card, in reading order: the logo, the top bar's controls,
    // the step's texts and its controls; frames in card points.
    struct ErisimOgesi {
        QString ad;
        QAccessible::Role rol;
        QRectF cerceve;
        GirisKontrol* kontrol = nullptr; // none for a text or picture
    };
    std::vector<ErisimOgesi> erisimOgeleri() const;
    // The controls Tab goes through, in that order (enabled ones only), and the one it has reached.
    std::vector<GirisKontrol*> sekmeDuraklari() const;
    GirisKontrol* odakliKontrol() const;
    // The ring drawn around the control Tab reached while the card has the keyboard focus (none else).
    const std::shared_ptr<platform::layers::ShapeLayer>& odakHalkasi() const { return odakHalkasi_; }

    // The language menu as last built (none before the first opening).
    QMenu* dilMenusu() const;

    // One step dot of the top bar: its frame in the bar (44 pt high, y up) and its colour.
    struct Nokta {
        QRectF cerceve;
        QColor renk;
    };
    // The four dots for a step: the current one long and moon-coloured, earlier ones brighter than later
    // ones.
    static std::vector<Nokta> noktaDuzeni(GirisAkisi::Adim adim);
    // The dots as the model holds them now (their animations aside).
    std::vector<Nokta> noktalar() const;

    // What the card shows for its background and logo: a picture (true) or the fallbacks.
    bool zeminResimli() const { return zeminResimli_; }
    bool logoResimli() const { return logoResimli_; }
    // Replaces the background picture or the logo (the card takes them from the kit and the resources at
    // creation; the fallbacks are a blue gradient and the word "Tamsel").
    void zeminiKur(const std::optional<QImage>& resim);
    void logoyuKur(const std::optional<QImage>& resim);

    // Starts moving the window with the pointer from the press that was not used; the window then follows
    // the pointer until the button is released. Tests replace it.
    std::function<void()> pencereyiTasi;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool focusNextPrevChild(bool ileri) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    struct UstCubuk;
    // How a change animates: a spring (response, damping fraction) or an ease-in-out of a duration.
    struct Gecis {
        bool yay = false;
        double a = 0.25;
        double b = 1;
        static Gecis spring(double response, double damping) { return {true, response, damping}; }
        static Gecis ease(double sure) { return {false, sure, 0}; }
    };

    void sahneyiKur();
    void yenile();
    void sahneyiGuncelle();
    void noktalariYerlestir(bool canli);
    void adimiYenile();
    void imleciUygula();
    void odakla(GirisKontrol* k);
    void odakHalkasiniKoy();
    static void canlandir(const platform::layers::LayerPtr& katman, const QString& anahtar,
                          const platform::layers::LayerValue& hedef, const Gecis& gecis,
                          std::function<void(bool)> bitti = {});

    QPointer<GirisAkisi> akis_;
    QPointer<GirisPencereDurumu> pencere_;
    QPointer<GirisSahnesi> sahne_;

    platform::layers::LayerPtr kart_;
    platform::layers::LayerPtr arka_; // background and tint
    platform::layers::LayerPtr zemin_;
    std::shared_ptr<platform::layers::GradientLayer> tint_;
    platform::layers::LayerPtr sutun_;
    platform::layers::LayerPtr adimAlani_;
    platform::layers::LayerPtr kenar_;
    std::shared_ptr<platform::layers::ShapeLayer> odakHalkasi_;
    std::unique_ptr<UstCubuk> ust_;
    bool zeminResimli_ = false;
    bool logoResimli_ = false;

    std::unique_ptr<AdimGorunumu> adim_;
    std::vector<std::unique_ptr<AdimGorunumu>> gidenler_;
    QString adimAnahtari_;
    std::optional<GirisAkisi::Adim> gosterilenAdim_;

    // Input state.
    GirisKontrol* basili_ = nullptr;
    AdimGorunumu* basiliSahibi_ = nullptr; // the step view owning the pressed control (none: the top bar)
    bool basiliIcinde_ = false;
    GirisKontrol* ustundeki_ = nullptr;
    GirisKontrol* odak_ = nullptr; // the control Tab reached (checked against the live ones before use)
    Qt::CursorShape sahneImleci_ = Qt::ArrowCursor;
    // The window move under way: where the press was (global) and where the window was then.
    QPointF basmaYeri_;
    std::optional<QPoint> tasimaBasi_;
};
