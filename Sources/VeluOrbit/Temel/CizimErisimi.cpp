/*
 * Presents the parts a widget paints itself as accessible objects that assistive technology can
 * list, query and operate. CizimErisimi puts the painted elements before the real child widgets
 * and hands out one OgeErisimi per element key, made on first request. That object keeps only the
 * widget and the key, and answers by searching the list the widget's interface gives at that
 * moment. Actions go the other way, from doAction() to the bas() of the widget's interface.
 */
#include "CizimErisimi.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Stands for one painted element. No QObject lies behind it, so it is registered with Qt by hand
// and lives until the owning CizimErisimi deletes it by its id.
class OgeErisimi : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    OgeErisimi(QWidget* sahip, QString anahtar) : sahip_(sahip), anahtar_(std::move(anahtar)) {}

    // Empty when the widget is gone, its interface is of another kind, or the key is no longer
    // listed. The first match wins, so keys must be unique within a widget. The list is a
    // temporary that the loop keeps alive, so the match can be moved out instead of copied.
    std::optional<CizimOgesi> oge() const {
        auto* s = sahipErisimi();
        if (!s) return std::nullopt;
        for (CizimOgesi& o : s->cizimOgeleri())
            if (o.anahtar == anahtar_) return std::move(o);
        return std::nullopt;
    }

    bool isValid() const override { return oge().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return sahip_ ? sahip_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return sahip_ ? QAccessible::queryAccessibleInterface(sahip_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const auto o = oge();
        if (!o) return {};
        if (t == QAccessible::Name) return o->ad;
        if (t == QAccessible::Help) return o->yardim;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Clients expect screen coordinates: an element at (10, 20) in a widget whose corner is at
    // (100, 200) is reported at (110, 220), its size unchanged. A found element implies that the
    // widget is alive, so sahip_ needs no second test.
    QRect rect() const override {
        const auto o = oge();
        if (!o) return {};
        return o->alan.translated(sahip_->mapToGlobal(QPoint(0, 0)));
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
        if (!sahip_->isVisible()) s.invisible = true;
        if (o->kontrol) {
            s.focusable = true;
            s.disabled = !o->etkin;
            s.focused = o->odakli;
            s.hasPopup = o->rol == QAccessible::ButtonMenu;
            // An empty isaretli means a plain button; false means a switch that is off, which is
            // checkable but not checked.
            s.checkable = o->isaretli.has_value();
            s.checked = o->isaretli.value_or(false);
        } else {
            s.readOnly = true;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast to the second base must come before the conversion to void*, because that base
        // sits at a different address from the start of the object.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // A control offers exactly one action, named after its role. A disabled control still lists
    // it, but doAction() refuses to run it.
    QStringList actionNames() const override {
        const auto o = oge();
        if (!o || !o->kontrol) return {};
        if (o->rol == QAccessible::ButtonMenu) return {showMenuAction()};
        if (o->rol == QAccessible::CheckBox) return {toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& ad) override {
        const auto o = oge();
        if (o && o->kontrol && o->etkin && actionNames().contains(ad)) sahipErisimi()->bas(anahtar_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The dynamic_cast gives null when the widget's interface is not a CizimErisimi, and oge()
    // then reports no element.
    CizimErisimi* sahipErisimi() const {
        return sahip_ ? dynamic_cast<CizimErisimi*>(QAccessible::queryAccessibleInterface(sahip_.data()))
                      : nullptr;
    }

    QPointer<QWidget> sahip_;
    QString anahtar_;
};

} // namespace

CizimErisimi::CizimErisimi(QWidget* w, QAccessible::Role rol, const QString& ad)
    : QAccessibleWidget(w, rol, ad) {}

// Qt holds the registered children by id and does not remove them along with their parent.
CizimErisimi::~CizimErisimi() {
    for (const QAccessible::Id id : std::as_const(cocuklar_))
        QAccessible::deleteAccessibleInterface(id);
}

// The same key gives the same object each time, so clients keep a stable identity across redraws.
// Entries stay after an element disappears, and it gets its old object back if it returns. The map
// is mutable because const queries create children.
QAccessibleInterface* CizimErisimi::cocuk(const QString& anahtar) const {
    if (const auto it = cocuklar_.constFind(anahtar); it != cocuklar_.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto* c = new OgeErisimi(widget(), anahtar);
    cocuklar_.insert(anahtar, QAccessible::registerAccessibleInterface(c));
    return c;
}

int CizimErisimi::childCount() const {
    return int(cizimOgeleri().size()) + QAccessibleWidget::childCount();
}

// With three painted elements, indexes 0 to 2 are painted and index 3 is the first child widget.
QAccessibleInterface* CizimErisimi::child(int i) const {
    const auto ogeler = cizimOgeleri();
    if (i < 0) return nullptr;
    if (i < int(ogeler.size())) return cocuk(ogeler[size_t(i)].anahtar);
    return QAccessibleWidget::child(i - int(ogeler.size()));
}

int CizimErisimi::indexOfChild(const QAccessibleInterface* c) const {
    const auto ogeler = cizimOgeleri();
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(c));
    // A key whose child was never created yields 0 here, which is not a valid id and so matches
    // nothing.
    for (size_t i = 0; i < ogeler.size(); ++i)
        if (cocuklar_.value(ogeler[i].anahtar) == id) return int(i);
    const int i = QAccessibleWidget::indexOfChild(c);
    // The -1 must pass through unshifted; with three painted elements it would otherwise become 2,
    // a real index.
    return i < 0 ? -1 : i + int(ogeler.size());
}

// Takes screen coordinates, like rect(). Where areas overlap, the earlier child wins, so painted
// elements come before child widgets.
QAccessibleInterface* CizimErisimi::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
}

// An element's own focus mark counts only while the widget has the keyboard focus.
QAccessibleInterface* CizimErisimi::focusChild() const {
    if (widget()->hasFocus())
        for (const CizimOgesi& o : cizimOgeleri())
            if (o.odakli) return cocuk(o.anahtar);
    return QAccessibleWidget::focusChild();
}

void CizimErisimi::odagiBildir(QWidget* w, const QString& anahtar) {
    // With no assistive client active, this returns before any child object is created.
    if (!QAccessible::isActive() || !w) return;
    auto* e = dynamic_cast<CizimErisimi*>(QAccessible::queryAccessibleInterface(w));
    if (!e) return;
    QAccessibleEvent olay(e->cocuk(anahtar), QAccessible::Focus);
    QAccessible::updateAccessibility(&olay);
}
