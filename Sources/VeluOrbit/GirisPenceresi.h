#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

class GirisAkisi;
class QWidget;
class QVariantAnimation;

// The controller of the first-run window: builds the 720 × 480 borderless window on first show,
// places it, fades it in and out, and tells its owner when a close has finished.
class GirisPenceresi : public QObject {
    Q_OBJECT
public:
    explicit GirisPenceresi(GirisAkisi* akis, QObject* parent = nullptr);
    ~GirisPenceresi() override;

    void goster();
    // The window's frame in global points while it is shown and not fading out.
    std::optional<QRectF> cerceve() const;
    void kapat();

    QWidget* panel() const { return panel_; }
    quint32 panelWindowNumber() const;

    std::function<void()> kapandi;

private:
    QWidget* kur();
    void solukla(double hedef, int milisaniye, bool kapanis);

    QPointer<GirisAkisi> akis_;
    QWidget* panel_ = nullptr;
    QPointer<QVariantAnimation> solma_;
    bool kapaniyor_ = false;
    bool sessiz_ = false;
};
