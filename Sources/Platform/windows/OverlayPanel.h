#pragma once

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <functional>

namespace platform {

// Borderless non-activating overlay window: frameless, translucent, never takes focus, no taskbar entry, on
// all workspaces, stacked by level among our own panels above other windows; clear background, no shadow.
// No window manager frames, moves or stacks it: the panels stay above every ordinary window, put back there
// whenever another window is raised over them.
//
// Levels in use: snow 2; pet, command ring and speech bubble 3; laser dot 4. A panel of a higher level is
// kept above every shown panel of a lower level; panels of the same level keep the order in which they were
// last ordered front. Frames are in global screen points, origin at the bottom left of the first screen, y
// up.
class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    explicit OverlayPanel(int level, QWidget* parent = nullptr);
    ~OverlayPanel() override;

    int level() const;

    void setContentView(QWidget* view); // reparented, fills the panel
    QWidget* contentView() const;

    void setFrame(const QRectF& globalFrame); // global y-up points
    QRectF frame() const;                     // global y-up points

    void setIgnoresMouseEvents(bool ignore); // X input shape empty/full; written only when it changes
    bool ignoresMouseEvents() const;

    void orderFront(); // show (no activation) and restack by level

    // Puts the shown panels back above every ordinary window, in their order; true when anything moved.
    static bool keepOnTop();
    // How often the stacking was checked because another window changed (tests).
    static int restackChecks();
    void orderOut(); // hide
    bool isOnScreen() const;

    quint32 windowNumber() const; // X window id (0 when not created / not X11)

    // Whether the clear pixels of a panel show what lies below it. On X11 that takes a compositing manager;
    // without one they come out black. Asked afresh each time (a compositor may start or stop at any time).
    static bool transparencyAvailable();

    // Where clear pixels cannot show through, the panel is cut to what it shows: `covered` answers the part
    // of the panel its content covers (panel coordinates). reshape() applies the cut, or takes it away while
    // a compositing manager runs (asked at most every 2 s). The owner calls reshape() whenever the content
    // changes, unless the panel follows a layer tree (below).
    void setCoveredRegion(std::function<QRegion()> covered);
    void reshape();
    // Cuts the panel to what its layer-tree content (a LayerHost, now or later) draws, after every repaint.
    void shapeToLayerContent();
    // The pixels of `image` that a cut keeps (alpha at least half), one unit per pixel.
    static QRegion regionCoveredBy(const QImage& image);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QList<OverlayPanel*> shownBottomToTop();

    int level_;
    QWidget* content_ = nullptr;
    QRectF frame_;
    bool ignoresMouse_ = false;
    std::function<QRegion()> covered_;
    bool shapesToLayerContent_ = false;
    bool shaped_ = false;
    QMetaObject::Connection contentPainted_;
    quint64 frontOrder_ = 0; // when this panel was last ordered front, among all panels
};

} // namespace platform
