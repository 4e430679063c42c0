/*
 * Presents the card's drawn controls, texts and pictures to assistive technology, although they
 * are not widgets. The factory makes one interface for the card, which makes a child interface for
 * an element when it is first asked for and keeps its id under the element's key. Each child
 * answers by searching the card's current elements for that key. Focus changes have to be reported
 * through girisOdagiBildir(). girisErisiminiKur() has to run before Qt first asks for the card's
 * interface, or the card gets one without these children.
 */
#include "GirisErisimi.h"

#include "GirisGorunumu.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>
#include <optional>

namespace {

// An element's identity across redraws: a control by its object, a text or picture by its role and label.
QString anahtarOf(const GirisGorunumu::ErisimOgesi& o) {
    // The prefixes keep the two kinds of key apart. A control keeps its key when its label
    // changes, while a text with a new label counts as a new element.
    if (o.kontrol) return QStringLiteral("k:%1").arg(quintptr(o.kontrol));
    return QStringLiteral("e:%1:%2").arg(int(o.rol)).arg(o.ad);
}

// One element of the card. It holds no pointer into the card's views: every question looks the element up
// by its identity among what the card shows now, so an element of a step that has gone is simply invalid.
class OgeErisimi : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    OgeErisimi(GirisGorunumu* kart, QString anahtar) : kart_(kart), anahtar_(std::move(anahtar)) {}

    // Builds the element list anew on each call, so callers here fetch the element once and use
    // that copy for the whole answer.
    std::optional<GirisGorunumu::ErisimOgesi> oge() const {
        if (!kart_) return std::nullopt;
        for (const auto& o : kart_->erisimOgeleri())
            if (anahtarOf(o) == anahtar_) return o;
        return std::nullopt;
    }

    bool isValid() const override { return oge().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return kart_ ? kart_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return kart_ ? QAccessible::queryAccessibleInterface(kart_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const auto o = oge();
        if (!o) return {};
        if (t == QAccessible::Name) return o->ad;
        if (t == QAccessible::Help && o->kontrol) return o->kontrol->ipucu();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto o = oge();
        if (!o || !kart_) return {};
        // The corner at y + height becomes the top left of the result, as the element's frame has
        // y up while widget and screen coordinates have y down.
        const QPointF sol =
            GirisGorunumu::widgetNoktasi(o->cerceve.topLeft() + QPointF(0, o->cerceve.height()));
        return QRect(kart_->mapToGlobal(sol.toPoint()), o->cerceve.size().toSize());
    }
    QAccessible::Role role() const override {
        const auto o = oge();
        return o ? o->rol : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const auto o = oge();
        if (!o) {
            s.invalid = true;
            return s;
        }
        if (!kart_->isVisible()) s.invisible = true;
        if (o->kontrol) {
            s.focusable = true;
            s.disabled = !o->kontrol->etkin();
            // The card can remember a focused control while the keyboard focus is elsewhere, such
            // as in the name field, so both conditions are needed.
            s.focused = kart_->hasFocus() && kart_->odakliKontrol() == o->kontrol;
            s.hasPopup = o->rol == QAccessible::ButtonMenu;
        } else {
            s.readOnly = true;
        }
        return s;
    }
    // Qt reaches the action methods only through this cast; without it the controls could be read
    // but not pressed.
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        const auto o = oge();
        if (!o || !o->kontrol) return {};
        return {o->rol == QAccessible::ButtonMenu ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& ad) override {
        // The element is looked up again when the action arrives, so a control that has since gone
        // or been disabled is not triggered. The name must also be the one its present role
        // offers.
        const auto o = oge();
        if (o && o->kontrol && o->kontrol->etkin() && actionNames().contains(ad)) o->kontrol->tetikle();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<GirisGorunumu> kart_;
    QString anahtar_;
};

// The card: its drawn elements first, then its platform widgets (the name field).
class KartErisimi : public QAccessibleWidget {
public:
    explicit KartErisimi(GirisGorunumu* kart)
        : QAccessibleWidget(kart, QAccessible::Pane, QStringLiteral("Tamsel")) {}
    // The child interfaces have no QObject whose end would remove them from Qt's registry, so they
    // are deleted here by id.
    ~KartErisimi() override {
        for (const QAccessible::Id id : std::as_const(cocuklar_))
            QAccessible::deleteAccessibleInterface(id);
    }

    GirisGorunumu* kart() const { return static_cast<GirisGorunumu*>(widget()); }

    // Returns the same interface for the same key, so a client's reference stays good across
    // redraws. Interfaces of elements no longer shown stay registered and report themselves
    // invalid until the card's own interface goes.
    QAccessibleInterface* cocuk(const QString& anahtar) const {
        if (const auto it = cocuklar_.constFind(anahtar); it != cocuklar_.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* c = new OgeErisimi(kart(), anahtar);
        cocuklar_.insert(anahtar, QAccessible::registerAccessibleInterface(c));
        return c;
    }

    int childCount() const override {
        return int(kart()->erisimOgeleri().size()) + QAccessibleWidget::childCount();
    }
    // Drawn elements take the first indexes. With five of them, child(4) is the last drawn one and
    // child(5) is the first widget.
    QAccessibleInterface* child(int i) const override {
        const auto ogeler = kart()->erisimOgeleri();
        if (i < 0) return nullptr;
        if (i < int(ogeler.size())) return cocuk(anahtarOf(ogeler[size_t(i)]));
        return QAccessibleWidget::child(i - int(ogeler.size()));
    }
    // The inverse of child(). It compares registered ids and creates no interface for elements
    // that nobody has asked for yet.
    int indexOfChild(const QAccessibleInterface* c) const override {
        const auto ogeler = kart()->erisimOgeleri();
        for (size_t i = 0; i < ogeler.size(); ++i)
            if (cocuklar_.value(anahtarOf(ogeler[i])) ==
                QAccessible::uniqueId(const_cast<QAccessibleInterface*>(c)))
                return int(i);
        const int i = QAccessibleWidget::indexOfChild(c);
        // The -1 for "not found" must pass unchanged; adding the element count would turn it into
        // a valid index.
        return i < 0 ? -1 : i + int(ogeler.size());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // The null check on `k` matters: texts and pictures have no control either, so a null
        // would match the first of them.
        if (GirisKontrol* k = kart()->odakliKontrol(); k && kart()->hasFocus())
            for (const auto& o : kart()->erisimOgeleri())
                if (o.kontrol == k) return cocuk(anahtarOf(o));
        return QAccessibleWidget::focusChild();
    }

private:
    mutable QHash<QString, QAccessible::Id> cocuklar_;
};

QAccessibleInterface* kartErisimiYap(const QString&, QObject* nesne) {
    if (auto* kart = qobject_cast<GirisGorunumu*>(nesne)) return new KartErisimi(kart);
    return nullptr;
}

} // namespace

void girisErisiminiKur() {
    // The static initialiser runs once, so repeated calls do not install the factory again.
    static const bool kuruldu = [] {
        QAccessible::installFactory(kartErisimiYap);
        return true;
    }();
    (void)kuruldu;
}

void girisOdagiBildir(GirisGorunumu* kart, GirisKontrol* kontrol) {
    // With no assistive client active, the element list and interfaces are not built at all.
    if (!QAccessible::isActive() || !kart) return;
    // The cast gives null when the card's interface did not come from the factory above, and the
    // report is then dropped.
    auto* k = dynamic_cast<KartErisimi*>(QAccessible::queryAccessibleInterface(kart));
    if (!k) return;
    for (const auto& o : kart->erisimOgeleri()) {
        if (o.kontrol != kontrol) continue;
        QAccessibleEvent olay(k->cocuk(anahtarOf(o)), QAccessible::Focus);
        QAccessible::updateAccessibility(&olay);
        return;
    }
}
