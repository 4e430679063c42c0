#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class GirisSahnesi;

// The onboarding window's own observable state: the game score, the chosen language, the music switch,
// and the window actions the views and the scene may ask for.
class GirisPencereDurumu : public QObject {
    Q_OBJECT
public:
    explicit GirisPencereDurumu(QObject* parent = nullptr);

    std::function<void()> fotoSec = [] {};
    std::function<void()> kapat = [] {};
    QPointer<GirisSahnesi> sahne;
    std::function<void(bool)> muzikDegisti = [](bool) {};

    int skor() const { return skor_; }
    void setSkor(int skor);
    const QString& dil() const { return dil_; }
    bool muzikAcik() const { return muzikAcik_; }

    void dilSec(const QString& kod);
    void muzigiCevir();

    // The stored music switch: a Boolean value (as written, or read back from the settings file as the
    // text "true" or "false"); anything else counts as absent.
    static std::optional<bool> kayitliMuzik(const QVariant& deger);

signals:
    void skorDegisti();
    void dilDegisti();
    void muzikAcikDegisti();

private:
    int skor_ = 0;
    QString dil_;
    bool muzikAcik_ = true;
};
