#pragma once

#include "Platform/desktop/DesktopPictures.h"
#include "Platform/desktop/DesktopSession.h"

#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace platform {

// Where the running desktop draws the icons of the desktop folder, read where that desktop keeps them:
// GNOME's desktop-icons extension and Nautilus, Nemo and Caja in the files' metadata (through gio), Xfce's
// xfdesktop in its icon file, KDE Plasma in its desktop layout, pcmanfm (LXDE, LXQt) in its item file.

// One item: the centre of its icon in desktop coordinates (points from the top-left corner of the first
// screen, y down) and its kind: 1 folder, 2 document file, 3 application launcher, 0 other.
struct DesktopIconSpot {
    double x = 0;
    double y = 0;
    int kind = 0;
};

struct DesktopIconLayout {
    double iconSize = 0;
    std::vector<DesktopIconSpot> items;
};

// What the readers need: the desktop folder, the configuration folder, the first screen's size (Xfce keeps
// one icon file per screen size) and a way to run gio, gsettings and xfconf-query.
struct DesktopIconPlaces {
    QString desktopFolder;
    QString configHome;
    QSize screen;
    ToolRunner run;
};

std::optional<DesktopIconLayout> gioIconPositions(const DesktopIconPlaces& at, DesktopKind kind);
std::optional<DesktopIconLayout> xfdesktopIconPositions(const DesktopIconPlaces& at);
std::optional<DesktopIconLayout> plasmaIconPositions(const DesktopIconPlaces& at);
std::optional<DesktopIconLayout> pcmanfmIconPositions(const DesktopIconPlaces& at);

// The answer of a desktop-icon query: exit status, the text "size, x, y, kind, ..." and, when the positions
// cannot be read, a description of what was looked for.
struct DesktopIconAnswer {
    int status = 0;
    QString text;
    QString problem;
};

// Asks the readers of the desktop `kind` in turn. An empty desktop folder answers the icon size alone; a
// folder with items whose places no reader knows is a failure that says where it looked.
DesktopIconAnswer readDesktopIcons(DesktopKind kind, const DesktopIconPlaces& at);

// The running session's places.
DesktopIconPlaces systemDesktopIconPlaces();

} // namespace platform
