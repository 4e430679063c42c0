#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// One element that a widget paints itself (a text, a picture or a control), as assistive technology sees it.
struct CizimOgesi {
    QString anahtar; // its identity across redraws
    QString ad;
    QAccessible::Role rol = QAccessible::NoRole;
    QRect alan;           // in the widget's coordinates
    bool kontrol = false; // a control can be focused and pressed; a text or picture is read only
    bool etkin = true;
    bool odakli = false;
    std::optional<bool> isaretli; // a switch or a selectable choice: whether it is on
    QString yardim;
};

// A widget that paints its own controls, made known to assistive technology (the AT-SPI bridge on Linux):
// the widget is named, and the elements it lists are its accessible children, followed by its child widgets.
// A child holds no pointer into what was painted: every question looks the element up by its identity among
// what the widget lists now, so an element that is no longer shown is simply invalid.
class CizimErisimi : public QAccessibleWidget {
public:
    CizimErisimi(QWidget* w, QAccessible::Role rol, const QString& ad);
    ~CizimErisimi() override;

    // The painted elements in reading order.
    virtual std::vector<CizimOgesi> cizimOgeleri() const = 0;
    // What a click on the control of that identity does.
    virtual void bas(const QString& anahtar) = 0;

    // Tells assistive technology that the keyboard focus moved to the element of that identity in w.
    static void odagiBildir(QWidget* w, const QString& anahtar);

    int childCount() const override;
    QAccessibleInterface* child(int i) const override;
    int indexOfChild(const QAccessibleInterface* c) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QAccessibleInterface* cocuk(const QString& anahtar) const;

    mutable QHash<QString, QAccessible::Id> cocuklar_;
};

// Installs, once per process, the accessibility of widgets of type W, given by the CizimErisimi subclass E.
template <typename W, typename E> void cizimErisiminiKur() {
    static const bool kuruldu = [] {
        QAccessible::installFactory([](const QString&, QObject* nesne) -> QAccessibleInterface* {
            auto* w = qobject_cast<W*>(nesne);
            return w ? new E(w) : nullptr;
        });
        return true;
    }();
    (void)kuruldu;
}
