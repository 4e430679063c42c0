#pragma once

#include <QDBusConnection>
#include <QString>
#include <vector>

namespace testsupport {

// One accessible object as a screen reader finds it on the AT-SPI bus.
struct AtspiOgesi {
    QString servis, yol; // its bus name and object path
    QString ad;          // its accessible name
    QString rol;         // its role's name: "push button", "radio button", "heading", ...
    quint64 durumlar = 0;

    // Bits of AtspiStateType.
    static constexpr int secili = 4; // ATSPI_STATE_CHECKED
    static constexpr int odaklanabilir = 11;
    bool durum(int bit) const { return (durumlar >> bit) & 1; }
};

// A screen reader's view of a test's private D-Bus session: the accessibility bus of that session, found
// and started the way a desktop does it (org.a11y.Bus on the session bus activates at-spi-bus-launcher,
// whose bus activates the registry), and the tree of accessible objects the applications on it publish.
class AtspiBus {
public:
    // `oturumAdresi`: the session bus; `ekran`: the X display the session runs on, handed to what the bus
    // starts as a desktop session does.
    AtspiBus(const QString& oturumAdresi, const QString& ekran);
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    bool bagli() const { return bagli_; }
    const QString& hata() const { return hata_; }

    // Every object under the registry's desktop, depth first (applications, their windows, and on).
    std::vector<AtspiOgesi> agac() const;
    // Does the object's action of that name ("Press", "Toggle"); false when it has none or it failed.
    bool eylem(const AtspiOgesi& o, const QString& ad) const;

private:
    void dolas(const QString& servis, const QString& yol, int derinlik, std::vector<AtspiOgesi>& sonuc) const;

    QString oturumAdi_, erisimAdi_;
    bool bagli_ = false;
    QString hata_;
};

} // namespace testsupport
