/*
 * Finds where the desktop's icons sit by reading what the desktop's file manager has saved, and
 * brings the different formats to one layout: an icon size plus the centre and kind of each icon.
 * readDesktopIcons picks the readers that suit the desktop and tries them in order until one finds
 * at least one usable position. A reader answers with nothing when its source is absent or holds
 * no position, which lets the next one have its turn. The folders, the screen size and the command
 * runner come in through DesktopIconPlaces, which systemDesktopIconPlaces fills for the running
 * system.
 */
#include "Platform/desktop/DesktopIconPositions.h"

#include "Platform/desktop/DesktopConventions.h"
#include "Platform/windows/Screens.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <map>

namespace platform {
namespace {

// An INI-style file as groups of keys. Group names are file names, taken as they stand (UTF-8, blanks).
using Ini = std::map<QString, std::map<QString, QString>>;

// A file that cannot be opened gives an empty map. Keys ahead of the first header go under the
// empty group name, a repeated key keeps its last value, and a group without keys does not appear.
Ini readIni(const QString& path) {
    Ini ini;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ini;
    QString group;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Only the outermost brackets go: "[Containments][1][General]" becomes
            // "Containments][1][General", the form plasmaIconPositions looks for.
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The split is at the first '=', so a value may contain more of them; a line with nothing
        // before it is ignored.
        if (eq > 0 && !line.startsWith(QLatin1Char('#')))
            ini[group][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return ini;
}

// The System flag brings in links that lead nowhere, which QDir otherwise leaves out. Hidden files
// are not asked for and stay out.
QStringList visibleEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// The numbers are 1 for a folder, 3 for a .desktop launcher, 2 for another file and 0 for the
// rest, such as a broken link. Folders are tested first, so one named "x.desktop" is still 1.
int kindOf(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return 1;
    if (info.suffix() == QLatin1String("desktop")) return 3;
    if (info.isFile()) return 2;
    return 0;
}

// Whether `name` is an entry directly in the desktop folder (`path`); a link counts even when it leads
// nowhere, since the desktop shows it too.
bool onDesktop(const QString& path, const QString& name) {
    // The name comes from a record, not from a listing: a slash could lead into another folder,
    // and an empty name would stand for the desktop folder itself.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) return false;
    // exists() follows links and is false for a dangling one, hence the separate link test.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The centre of the icon in a grid cell, for desktops that keep rows and columns: a cell is about two icons
// wide (the label) and an icon and two lines high, from a small margin at the top-left corner.
DesktopIconSpot gridSpot(double column, double row, double size, int kind) {
    // With size 48 a cell is 96 by 96, so column 1, row 0 gives x = 8 + 96 + 48 = 152 and y = 8 +
    // 0 + 6 + 24 = 38.
    const double cellWidth = size * 2, cellHeight = size + 48, margin = 8;
    return {margin + column * cellWidth + cellWidth / 2, margin + row * cellHeight + 6 + size / 2, kind};
}

// Empty or malformed text gives no value instead of 0, so callers can tell a bad record from an
// icon at the edge.
std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// A flat list: the icon size, then x, y and kind for each icon. One file at (152, 38) with size 48
// gives "48, 152, 38, 2".
QString text(const DesktopIconLayout& layout) {
    QStringList parts{QString::number(layout.iconSize)};
    for (const DesktopIconSpot& s : layout.items)
        parts << QString::number(s.x) << QString::number(s.y) << QString::number(s.kind);
    return parts.join(QStringLiteral(", "));
}

// The newest file matching one of the patterns in the folders.
QString newest(const QStringList& folders, const QStringList& patterns) {
    // An empty `best` means nothing has been found yet and is also the answer when no file
    // matches. On equal times the earlier find stays.
    QString best;
    QDateTime bestTime;
    for (const QString& folder : folders)
        for (const QFileInfo& f : QDir(folder).entryInfoList(patterns, QDir::Files))
            if (best.isEmpty() || f.lastModified() > bestTime) {
                best = f.filePath();
                bestTime = f.lastModified();
            }
    return best;
}

QStringList subfolders(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        out << folder + QLatin1Char('/') + name;
    return out;
}

} // namespace

// Asks gio about all visible entries in a single run and parses its output file by file. Without a
// command runner, or when the run gives no output, there is no answer.
std::optional<DesktopIconLayout> gioIconPositions(const DesktopIconPlaces& at, DesktopKind kind) {
    QStringList attributes;
    double size = 48;
    switch (kind) {
    case DesktopKind::gnome: {
        // The desktop-icons extension of GNOME, and Nautilus where it still draws the desktop.
        attributes = {QStringLiteral("metadata::desktop-icon-position"),
                      QStringLiteral("metadata::nautilus-icon-position")};
        size = 64;
        const auto chosen =
            at.run ? at.run(QStringLiteral("gsettings"),
                            {QStringLiteral("get"), QStringLiteral("org.gnome.shell.extensions.ding"),
                             QStringLiteral("icon-size")},
                            nullptr)
                   : std::nullopt;
        // The keys include the quotes gsettings prints around a string. Any other answer, or none,
        // leaves the size at 64.
        const std::map<QString, double> sizes{{QStringLiteral("'tiny'"), 36},
                                              {QStringLiteral("'small'"), 48},
                                              {QStringLiteral("'standard'"), 64},
                                              {QStringLiteral("'large'"), 96}};
        if (chosen && sizes.count(*chosen)) size = sizes.at(*chosen);
        break;
    }
    case DesktopKind::cinnamon:
        attributes = {QStringLiteral("metadata::nemo-icon-position")};
        break;
    case DesktopKind::mate:
        attributes = {QStringLiteral("metadata::caja-icon-position")};
        break;
    // readDesktopIcons comes here for a plain desktop, where the file manager is unknown, so the
    // attributes of all of them are requested.
    default:
        attributes = {QStringLiteral("metadata::desktop-icon-position"),
                      QStringLiteral("metadata::nautilus-icon-position"),
                      QStringLiteral("metadata::nemo-icon-position"),
                      QStringLiteral("metadata::caja-icon-position")};
        break;
    }
    if (!at.run) return std::nullopt;
    // The "--" ends the options, so what follows is taken as file paths.
    QStringList args{QStringLiteral("info"), QStringLiteral("-a"), attributes.join(QLatin1Char(',')),
                     QStringLiteral("--")};
    for (const QString& name : visibleEntries(at.desktopFolder))
        args << at.desktopFolder + QLatin1Char('/') + name;
    const auto out = at.run(QStringLiteral("gio"), args, nullptr);
    if (!out) return std::nullopt;

    DesktopIconLayout layout{size, {}};
    QString current;
    std::map<QString, QString> found; // attribute → value, for the current file
    // Stores the file collected so far, using the first attribute in list order that holds two
    // numbers. The saved point is treated as the icon's top-left corner: "120,80" with size 64
    // becomes the centre (152, 112). An attribute the file lacks reads as empty text and is passed
    // over.
    const auto flush = [&] {
        for (const QString& a : attributes) {
            const QStringList xy = found[a].split(QLatin1Char(','));
            if (xy.size() != 2) continue;
            const auto x = number(xy[0]), y = number(xy[1]);
            if (!x || !y) continue;
            layout.items.push_back({*x + size / 2, *y + size / 2, kindOf(current)});
            break;
        }
        // Without this a file that has no position would inherit the previous file's.
        found.clear();
    };
    for (const QString& raw : out->split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // A "uri:" line opens the next file's block, so the previous file is complete and can be
        // stored.
        if (line.startsWith(QStringLiteral("uri:"))) {
            if (!current.isEmpty()) flush();
            current.clear();
        } else if (line.startsWith(QStringLiteral("local path:"))) {
            current = line.mid(int(qstrlen("local path:"))).trimmed();
        } else if (line.startsWith(QStringLiteral("metadata::"))) {
            // The search is for a colon with a blank, because the attribute name itself contains
            // "::".
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            if (colon > 0) found[line.left(colon)] = line.mid(colon + 2).trimmed();
        }
    }
    // No further "uri:" line follows the last file, so it has to be stored here.
    if (!current.isEmpty()) flush();
    if (layout.items.empty()) return std::nullopt;
    return layout;
}

// Prefers the file saved for the current resolution, then the "latest" one, then the most recently
// changed of any resolution. Each group in it is a file name with its row and column; groups
// lacking either are skipped.
std::optional<DesktopIconLayout> xfdesktopIconPositions(const DesktopIconPlaces& at) {
    const QString folder = at.configHome + QStringLiteral("/xfce4/desktop");
    QString file =
        folder + QStringLiteral("/icons.screen0-%1x%2.rc").arg(at.screen.width()).arg(at.screen.height());
    if (!QFileInfo::exists(file)) file = folder + QStringLiteral("/icons.screen.latest.rc");
    if (!QFileInfo::exists(file)) file = newest({folder}, {QStringLiteral("icons.screen*.rc")});
    if (file.isEmpty()) return std::nullopt;
    double size = 48;
    if (at.run)
        if (const auto set = at.run(QStringLiteral("xfconf-query"),
                                    {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                                     QStringLiteral("-p"), QStringLiteral("/desktop-icons/icon-size")},
                                    nullptr))
            size = number(*set).value_or(size);
    DesktopIconLayout layout{size, {}};
    for (const auto& [name, keys] : readIni(file)) {
        if (!keys.count(QStringLiteral("row")) || !keys.count(QStringLiteral("col"))) continue;
        const auto row = number(keys.at(QStringLiteral("row"))), col = number(keys.at(QStringLiteral("col")));
        if (!row || !col) continue;
        layout.items.push_back(
            gridSpot(*col, *row, size, kindOf(at.desktopFolder + QLatin1Char('/') + name)));
    }
    if (layout.items.empty()) return std::nullopt;
    return layout;
}

// Goes through the containments' General groups and returns the first that yields an icon, so a
// containment with empty or unusable positions does not end the search.
std::optional<DesktopIconLayout> plasmaIconPositions(const DesktopIconPlaces& at) {
    const Ini ini = readIni(at.configHome + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"));
    // readIni has already taken off the first and last bracket, so the pattern ends without one
    // and treats the leading one as optional.
    static const QRegularExpression general(QStringLiteral("^\\[?Containments\\]\\[\\d+\\]\\[General$"));
    for (const auto& [group, keys] : ini) {
        if (!general.match(group).hasMatch() || !keys.count(QStringLiteral("positions"))) continue;
        // Icon size levels of the folder view.
        static const double levels[] = {16, 22, 32, 48, 64, 128, 256};
        // Without a stored level, 3 applies, which is 48 pixels. The clamp keeps a stored number
        // inside the seven entries.
        const int level =
            keys.count(QStringLiteral("iconSize")) ? keys.at(QStringLiteral("iconSize")).toInt() : 3;
        const double size = levels[std::clamp(level, 0, 6)];
        const QString value = keys.at(QStringLiteral("positions"));
        QStringList list;
        // Newer layouts keep one list per screen resolution in a JSON object; older ones one plain list.
        const QJsonDocument json = QJsonDocument::fromJson(value.toUtf8());
        if (json.isObject()) {
            const QJsonObject byResolution = json.object();
            const QString key = QStringLiteral("%1x%2").arg(at.screen.width()).arg(at.screen.height());
            // The current resolution's list is preferred, else the object's first. An empty object
            // has no first entry to dereference, so it gets a null value, which turns into an
            // empty list.
            const QJsonValue chosen = byResolution.contains(key) ? byResolution.value(key)
                                      : byResolution.isEmpty()   ? QJsonValue()
                                                                 : *byResolution.begin();
            for (const QJsonValue& v : chosen.toArray())
                list << v.toString();
        } else {
            list = value.split(QLatin1Char(','));
        }
        // A version and the number of icons per stripe, then the address, column and row of each icon.
        DesktopIconLayout layout{size, {}};
        // In "1,5,desktop:/a.txt,2,0" the icon starts at index 2 with column 2 and row 0; at size
        // 48 its centre is (248, 38). The bound drops an incomplete group at the end.
        for (qsizetype i = 2; i + 2 < list.size(); i += 3) {
            const QString url = list[i];
            const auto col = number(list[i + 1]), row = number(list[i + 2]);
            if (!url.startsWith(QStringLiteral("desktop:/")) || !col || !row) continue;
            const QString name = url.mid(int(qstrlen("desktop:/")));
            layout.items.push_back(
                gridSpot(*col, *row, size, kindOf(at.desktopFolder + QLatin1Char('/') + name)));
        }
        if (!layout.items.empty()) return layout;
    }
    return std::nullopt;
}

// Takes the newest record among the profile folders of pcmanfm and pcmanfm-qt. The icon size is
// not read from it; 48 is assumed.
std::optional<DesktopIconLayout> pcmanfmIconPositions(const DesktopIconPlaces& at) {
    const QString file = newest(subfolders(at.configHome + QStringLiteral("/pcmanfm")) +
                                    subfolders(at.configHome + QStringLiteral("/pcmanfm-qt")),
                                {QStringLiteral("desktop-items-0.conf")});
    if (file.isEmpty()) return std::nullopt;
    const double size = 48;
    DesktopIconLayout layout{size, {}};
    static const QRegularExpression point(QStringLiteral("^@Point\\((-?\\d+) (-?\\d+)\\)$"));
    for (const auto& [name, keys] : readIni(file)) {
        // pcmanfm keeps the records of files long gone from the desktop; only what is there has an icon.
        const QString path = at.desktopFolder + QLatin1Char('/') + name;
        if (!onDesktop(path, name)) continue;
        // A record holds either separate x and y keys or one "pos" key. "@Point(120 80)" gives the
        // centre (144, 104) once half of the 48-pixel icon is added.
        std::optional<double> x, y;
        if (keys.count(QStringLiteral("x")) && keys.count(QStringLiteral("y"))) {
            x = number(keys.at(QStringLiteral("x")));
            y = number(keys.at(QStringLiteral("y")));
        } else if (keys.count(QStringLiteral("pos"))) {
            const auto m = point.match(keys.at(QStringLiteral("pos")));
            if (m.hasMatch()) {
                x = m.captured(1).toDouble();
                y = m.captured(2).toDouble();
            }
        }
        if (!x || !y) continue;
        layout.items.push_back({*x + size / 2, *y + size / 2, kindOf(path)});
    }
    if (layout.items.empty()) return std::nullopt;
    return layout;
}

// Answers 0 with the layout as text, or 1 with a message for the user that names the sources
// tried.
DesktopIconAnswer readDesktopIcons(DesktopKind kind, const DesktopIconPlaces& at) {
    if (!QFileInfo(at.desktopFolder).isDir())
        return {1, {}, QStringLiteral("masaüstü klasörü yok: ") + at.desktopFolder};
    const QStringList entries = visibleEntries(at.desktopFolder);
    // An empty desktop is a success with just an icon size. The readers would find no positions
    // and turn it into an error.
    if (entries.isEmpty()) return {0, QStringLiteral("64"), {}};

    // The readers below capture `at` and `kind` by reference, so they may only run during this
    // call.
    struct Reader {
        const char* where;
        std::function<std::optional<DesktopIconLayout>()> read;
    };
    std::vector<Reader> readers;
    const auto gio = Reader{"gio metadata", [&] { return gioIconPositions(at, kind); }};
    const auto xfce = Reader{"xfce4/desktop/icons.screen*.rc", [&] { return xfdesktopIconPositions(at); }};
    const auto plasma =
        Reader{"plasma-org.kde.plasma.desktop-appletsrc", [&] { return plasmaIconPositions(at); }};
    const auto pcmanfm = Reader{"pcmanfm desktop-items-0.conf", [&] { return pcmanfmIconPositions(at); }};
    switch (kind) {
    case DesktopKind::gnome:
    case DesktopKind::cinnamon:
    case DesktopKind::mate:
        readers = {gio};
        break;
    case DesktopKind::xfce:
        readers = {xfce};
        break;
    case DesktopKind::kde:
        readers = {plasma};
        break;
    case DesktopKind::lxde:
        readers = {pcmanfm};
        break;
    // Order matters here: gio is asked only when pcmanfm has left no usable record.
    case DesktopKind::plain:
        readers = {pcmanfm, gio};
        break;
    }
    QStringList looked;
    for (const Reader& r : readers) {
        if (const auto layout = r.read()) return {0, text(*layout), {}};
        looked << QString::fromUtf8(r.where);
    }
    // The folder and the list of sources go in through one arg() call, so a "%4" inside a folder
    // name is not mistaken for a placeholder.
    return {1,
            {},
            QStringLiteral("%1 masaüstünde %2 öğenin yeri bulunamadı (%3 · bakılan: %4)")
                .arg(desktopName(kind))
                .arg(entries.size())
                .arg(at.desktopFolder, looked.join(QStringLiteral(", ")))};
}

DesktopIconPlaces systemDesktopIconPlaces() {
    DesktopIconPlaces at;
    at.desktopFolder = desktopFolder();
    at.configHome = configHome();
    const auto all = screens();
    // The first screen is the primary one, and its size selects the per-resolution records. With
    // no screen, `at.screen` keeps its initial value.
    if (!all.empty()) at.screen = all.front().frame.size().toSize();
    at.run = systemToolRunner();
    return at;
}

} // namespace platform
