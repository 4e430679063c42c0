#include "Platform/desktop/ScreenshotConventions.h"

#include "Platform/desktop/ScreenshotNames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <span>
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

struct NameRule {
    QString tool;
    QRegularExpression pattern; // the whole file name
};

// The time as GNOME Screenshot, GNOME Shell and MATE Screenshot write it, and as Xfce Screenshooter does.
const QString kStamp = QStringLiteral("\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}");
const QString kStampXfce = QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}");
const QString kCopyNumber = QStringLiteral("\\d{1,4}");
const QString kExtension = QStringLiteral("\\w{2,5}");

// A copy number the tools without a copy name of their own get when the name is taken.
const QString kCopy = QStringLiteral("(?:[ _-]\\d{1,3})?");

// A file manager's copy of a file: "name (2).png".
const QRegularExpression kManagerCopy(QStringLiteral("^(.+) \\(\\d{1,3}\\)(\\.\\w{2,5})$"));

// A catalogue text as a pattern: its "%s" stand in turn for `fields`, "%d" (and "%Id", the number in the
// locale's digits) for a copy number, the rest for itself. Empty when the text has more "%s" than fields.
QString fromTemplate(QStringView text, const QStringList& fields) {
    QString pattern, literal;
    qsizetype field = 0;
    const auto flush = [&] {
        pattern += QRegularExpression::escape(literal);
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView rest = text.mid(i);
        if (rest.startsWith(u"%s")) {
            if (field == fields.size()) return {};
            flush();
            pattern += fields[field++];
            i += 1;
        } else if (rest.startsWith(u"%d") || rest.startsWith(u"%Id")) {
            flush();
            pattern += kCopyNumber;
            i += rest.startsWith(u"%d") ? 1 : 2;
        } else {
            literal += text[i];
        }
    }
    flush();
    return pattern;
}

// Any of the texts, each read as a template.
QString anyOf(std::span<const char16_t* const> texts, const QStringList& fields) {
    QStringList patterns;
    for (const char16_t* text : texts) {
        const QString p = fromTemplate(QStringView(text), fields);
        if (!p.isEmpty()) patterns << p;
    }
    return QStringLiteral("(?:") + patterns.join(QLatin1Char('|')) + QLatin1Char(')');
}

const std::vector<NameRule>& nameRules() {
    static const std::vector<NameRule> rules = [] {
        QStringList escaped;
        for (const QString& w : screenshotWords())
            escaped << QRegularExpression::escape(w);
        const QString word = QStringLiteral("(?:") + escaped.join(QLatin1Char('|')) + QLatin1Char(')');
        const QString extension = QStringLiteral("\\.") + kExtension;
        const ScreenshotNameTemplates& names = screenshotNameTemplates();
        const auto rule = [](const char* tool, const QString& pattern) {
            return NameRule{QString::fromUtf8(tool),
                            QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::UseUnicodePropertiesOption)};
        };
        return std::vector<NameRule>{
            rule("GNOME Screenshot adı", anyOf(names.gnomeScreenshot, {kStamp, kExtension})),
            rule("GNOME Shell adı", anyOf(names.gnomeShell, {kStamp}) + QStringLiteral("(?:-") + kCopyNumber +
                                        QStringLiteral(")?\\.png")),
            rule("MATE adı", anyOf(names.mate, {kStamp})),
            rule("Xfce Screenshooter adı",
                 anyOf(names.xfceWords, {}) + QLatin1Char('_') + kStampXfce + kCopy + extension),
            rule("Spectacle adı", word + QStringLiteral("_\\d{8}_\\d{6}") + kCopy + extension),
            rule("scrot adı",
                 QStringLiteral("\\d{4}-\\d{2}-\\d{2}-\\d{6}_\\d{1,5}x\\d{1,5}_scrot") + kCopy + extension),
            rule("Flameshot adı",
                 QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}(?:-\\d{2})?") + kCopy + extension),
            rule("ksnip adı", QStringLiteral("ksnip_\\d{8}-\\d{6}") + kCopy + extension),
            rule("Deepin adı",
                 QStringLiteral("deepin (?:screenshot|截图)_.{0,40}_\\d{14}") + kCopy + extension),
        };
    }();
    return rules;
}

// Programs that only ever write screen captures, as they name themselves in a PNG's text.
const QStringList& screenshotTools() {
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
    QStringList names{fileName};
    if (const auto copy = kManagerCopy.match(fileName); copy.hasMatch())
        names << copy.captured(1) + copy.captured(2);
    for (const QString& name : names)
        for (const NameRule& r : nameRules())
            if (r.pattern.match(name).hasMatch()) return r.tool;
    return std::nullopt;
}

std::optional<QString> screenshotPngRule(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(kPngHead);
    if (!head.startsWith("\x89PNG\r\n\x1a\n")) return std::nullopt;
    for (qsizetype at = 8; at + 8 <= head.size();) {
        const quint32 length = qFromBigEndian<quint32>(head.constData() + at);
        const QByteArray type = head.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > quint32(head.size())) break;
        const QByteArray data = head.mid(at + 8, qsizetype(length));
        if (type == "tEXt" || type == "iTXt") {
            const qsizetype nul = data.indexOf('\0');
            const QByteArray keyword = data.left(nul);
            if (nul > 0 && (keyword == "Software" || keyword == "Source")) {
                // iTXt puts flags, a language and a translated keyword before the text; the tool's name is
                // found in the rest either way.
                const QString text = QString::fromUtf8(data.mid(nul + 1)).toLower();
                for (const QString& tool : screenshotTools()) {
                    const QRegularExpression whole(QStringLiteral("(^|[^a-z0-9-])") +
                                                   QRegularExpression::escape(tool) +
                                                   QStringLiteral("($|[^a-z0-9-])"));
                    if (whole.match(text).hasMatch()) return QStringLiteral("PNG yazılımı: ") + tool;
                }
            }
        }
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

} // namespace platform
