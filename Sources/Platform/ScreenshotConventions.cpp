/*
 * Recognises screenshots in two independent ways: by matching a file's base name against a table
 * of patterns, and by walking the text chunks at the head of a PNG in search of a known tool's
 * name. The name check works on the string alone and opens nothing; the PNG check looks at the
 * content and ignores the name. The word, rule and tool tables are each built on first use and
 * only read afterwards. Both checks stop at the first match, so the order of a table decides which
 * rule is reported.
 */
#include "Platform/ScreenshotConventions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <vector>

namespace platform {
namespace {

// "Screenshot" as the tools' translations write it at the start of a file name.
const QStringList& screenshotWords() {
    static const QStringList words{
        QStringLiteral("screenshot"),
        QStringLiteral("ekran görüntüsü"),
        QStringLiteral("bildschirmfoto"),
        QStringLiteral("captura de pantalla"),
        QStringLiteral("captura de tela"),
        QStringLiteral("captura d’ecran"),
        QStringLiteral("capture d’écran"),
        QStringLiteral("capture d'écran"),
        QStringLiteral("schermata"),
        QStringLiteral("schermafbeelding"),
        QStringLiteral("zrzut ekranu"),
        QStringLiteral("snímek obrazovky"),
        QStringLiteral("képernyőkép"),
        QStringLiteral("skärmbild"),
        QStringLiteral("skjermbilde"),
        QStringLiteral("skærmbillede"),
        QStringLiteral("näyttökuva"),
        QStringLiteral("kuvakaappaus"),
        QStringLiteral("снимок экрана"),
        QStringLiteral("знімок екрана"),
        QStringLiteral("στιγμιότυπο οθόνης"),
        QStringLiteral("captură de ecran"),
        QStringLiteral("ảnh chụp màn hình"),
        QStringLiteral("tangkapan layar"),
        QStringLiteral("لقطة شاشة"),
        QStringLiteral("צילום מסך"),
        QStringLiteral("截图"),
        QStringLiteral("屏幕截图"),
        QStringLiteral("截屏"),
        QStringLiteral("螢幕擷圖"),
        QStringLiteral("スクリーンショット"),
        QStringLiteral("스크린샷"),
    };
    return words;
}

// `tool` is the text handed back to the caller when `pattern` matches the whole base name.
struct NameRule {
    QString tool;
    QRegularExpression pattern;
};

// A copy number some tools add when the name is taken.
const QString kCopy = QStringLiteral("(?:[ _-]\\d{1,3}| \\(\\d{1,3}\\))?");

const std::vector<NameRule>& nameRules() {
    static const std::vector<NameRule> rules = [] {
        QStringList escaped;
        for (const QString& w : screenshotWords())
            escaped << QRegularExpression::escape(w);
        // The group keeps the alternatives together. Without it the leading anchor would bind to
        // the first word alone and the date part to the last one.
        const QString word = QStringLiteral("(?:") + escaped.join(QLatin1Char('|')) + QLatin1Char(')');
        // Both anchors make the pattern cover the entire stem, with a copy number as the one
        // permitted extra: "Screenshot_20250314_102233_1" still matches,
        // "Screenshot_20250314_102233 final" does not. With Unicode properties on, \d also accepts
        // the decimal digits of other scripts.
        const auto rule = [](const char* tool, const QString& pattern) {
            return NameRule{QString::fromUtf8(tool),
                            QRegularExpression(QStringLiteral("^") + pattern + kCopy + QStringLiteral("$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::UseUnicodePropertiesOption)};
        };
        return std::vector<NameRule>{
            // "Screenshot from …", "Bildschirmfoto vom …", "Captura de pantalla de …", "截图 …": up to two
            // short words between the word and the stamp.
            rule("GNOME/MATE/Cinnamon adı",
                 word +
                     QStringLiteral("(?: [\\p{L}’']{1,6}){0,2} \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}")),
            rule("Spectacle adı", word + QStringLiteral("_\\d{8}_\\d{6}")),
            rule("Xfce Screenshooter adı",
                 word + QStringLiteral("_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}")),
            rule("scrot adı", QStringLiteral("\\d{4}-\\d{2}-\\d{2}-\\d{6}_\\d{1,5}x\\d{1,5}_scrot")),
            rule("Flameshot adı", QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}(?:-\\d{2})?")),
            rule("ksnip adı", QStringLiteral("ksnip_\\d{8}-\\d{6}")),
            rule("Deepin adı", QStringLiteral("deepin (?:screenshot|截图)_.{0,40}_\\d{14}")),
        };
    }();
    return rules;
}

// Programs that only ever write screen captures, as they name themselves in a PNG's text.
const QStringList& screenshotTools() {
    // Entries must be lower case: the PNG's text is lowered before the search and the pattern made
    // from each entry is case sensitive.
    static const QStringList tools{
        QStringLiteral("gnome-screenshot"),
        QStringLiteral("gnome-shell"),
        QStringLiteral("spectacle"),
        QStringLiteral("ksnapshot"),
        QStringLiteral("xfce4-screenshooter"),
        QStringLiteral("flameshot"),
        QStringLiteral("scrot"),
        QStringLiteral("maim"),
        QStringLiteral("shutter"),
        QStringLiteral("ksnip"),
        QStringLiteral("deepin-screenshot"),
        QStringLiteral("mate-screenshot"),
        QStringLiteral("screengrab"),
        QStringLiteral("grim"),
    };
    return tools;
}

// How much of a PNG is read for its text: text chunks come before the image data, and a tool's name is
// never far into the file.
constexpr qint64 kPngHead = 64 * 1024;

} // namespace

std::optional<QString> screenshotNameRule(const QString& fileName) {
    // Only the last extension and any folder part are removed, so dots inside the name stay and
    // have to fit the pattern.
    const QString stem = QFileInfo(fileName).completeBaseName();
    for (const NameRule& r : nameRules())
        if (r.pattern.match(stem).hasMatch()) return r.tool;
    return std::nullopt;
}

// An unreadable file, one that is not a PNG and a PNG without a known tool all give the same empty
// answer.
std::optional<QString> screenshotPngRule(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(kPngHead);
    if (!head.startsWith("\x89PNG\r\n\x1a\n")) return std::nullopt;
    // The first chunk follows the 8-byte signature. Each turn needs 8 more bytes, the chunk's
    // length and type, before it may read them.
    for (qsizetype at = 8; at + 8 <= head.size();) {
        const quint32 length = qFromBigEndian<quint32>(head.constData() + at);
        const QByteArray type = head.mid(at + 4, 4);
        // A length beyond what was read cannot lead to another chunk in `head`. Stopping here also
        // keeps `at` small, so the additions below cannot overflow.
        if (type == "IDAT" || type == "IEND" || length > quint32(head.size())) break;
        const QByteArray data = head.mid(at + 8, qsizetype(length));
        if (type == "tEXt" || type == "iTXt") {
            // The keyword ends at the first zero byte; a missing or empty keyword fails the `nul >
            // 0` test below.
            const qsizetype nul = data.indexOf('\0');
            const QByteArray keyword = data.left(nul);
            if (nul > 0 && (keyword == "Software" || keyword == "Source")) {
                // iTXt puts flags, a language and a translated keyword before the text; the tool's name is
                // found in the rest either way.
                const QString text = QString::fromUtf8(data.mid(nul + 1)).toLower();
                for (const QString& tool : screenshotTools()) {
                    // The name must stand alone, with hyphens counted as part of a word: "grim" is
                    // found in "made by grim" but not in "pilgrim" or "grim-extra".
                    const QRegularExpression whole(QStringLiteral("(^|[^a-z0-9-])") +
                                                   QRegularExpression::escape(tool) +
                                                   QStringLiteral("($|[^a-z0-9-])"));
                    if (whole.match(text).hasMatch()) return QStringLiteral("PNG yazılımı: ") + tool;
                }
            }
        }
        // The 12 bytes are length, type and checksum around the data. A 13-byte header chunk at 8
        // puts the next one at 33.
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

} // namespace platform
