/*
 * Builds the onboarding sentences that carry a name or a number, along with a few fixed ones. The
 * value is joined into a full sentence for each of five languages, and the whole set is handed to
 * LD under language codes; fixed sentences go through L with a Turkish and an English text. Every
 * variant is built on each call, whichever one is used. The functions keep no state of their own,
 * and numbers are printed as given, with no range check.
 */
#include "Metinler.h"

#include "Dil.h"

// Values are joined in by concatenation, never QString::arg, so that a name holding "%1" stays as typed;
// numbers are plain decimal digits whatever the locale.

namespace Metin {

namespace {
QString sayi(int n) {
    return QString::number(n);
}
} // namespace

// The name goes in untouched, spaces included. Chinese has no space before it and uses full-width
// punctuation, so each language carries its own marks instead of sharing them.
QString merhaba(const QString& ad) {
    return LD({
        {QStringLiteral("tr"), QStringLiteral("Merhaba, ben ") + ad + QStringLiteral("!")},
        {QStringLiteral("en"), QStringLiteral("Hi, I'm ") + ad + QStringLiteral("!")},
        {QStringLiteral("es"), QStringLiteral("¡Hola, soy ") + ad + QStringLiteral("!")},
        {QStringLiteral("zh"), QStringLiteral("你好，我是") + ad + QStringLiteral("！")},
        {QStringLiteral("ar"), QStringLiteral("مرحبًا، أنا ") + ad + QStringLiteral("!")},
    });
}

// The code is shown in brackets inside the sentence: 503 gives "(503)", in full-width brackets for
// Chinese.
QString sunucuHatasi(int kod) {
    const QString n = sayi(kod);
    return LD({
        {QStringLiteral("tr"), QStringLiteral("Sunucu beklenmeyen bir yanıt verdi (") + n +
                                   QStringLiteral("). Biraz sonra yeniden dene.")},
        {QStringLiteral("en"), QStringLiteral("The server gave an unexpected response (") + n +
                                   QStringLiteral("). Try again in a moment.")},
        {QStringLiteral("es"), QStringLiteral("El servidor dio una respuesta inesperada (") + n +
                                   QStringLiteral("). Inténtalo de nuevo en un momento.")},
        {QStringLiteral("zh"),
         QStringLiteral("服务器返回了意外的响应（") + n + QStringLiteral("）。请稍后重试。")},
        {QStringLiteral("ar"),
         QStringLiteral("أعاد الخادم ردًا غير متوقع (") + n + QStringLiteral("). حاول مجددًا بعد قليل.")},
    });
}

// Only a full disk has its own text. Every other value, including any added to DiskFault later,
// falls through to the general write failure.
QString diskHatasi(platform::DiskFault disk) {
    if (disk == platform::DiskFault::full)
        return L(QStringLiteral("Diskte yer kalmadı. Biraz yer açıp yeniden dene."),
                 QStringLiteral("The disk is full. Free up some space and try again."));
    return L(QStringLiteral("Diske yazılamadı. Yeniden dene."),
             QStringLiteral("Couldn't write to the disk. Try again."));
}

// The order matters: Slogan lays the parts out by index and delays them by it too. The parts hold
// no spaces at their ends, because the layout adds the gap, and the flag marks the one that gets
// the underline.
std::array<SloganParcasi, 3> slogan() {
    return {{
        {L(QStringLiteral("Veluli dostlar,"), QStringLiteral("Furry friends,")), false},
        {L(QStringLiteral("her zaman"), QStringLiteral("always")), true},
        {L(QStringLiteral("yanında."), QStringLiteral("by your side.")), false},
    }};
}

// The total of 3 is written into all five sentences, so a different photo limit means editing each
// of them. For n = 2 the English text is "2 of 3 photos added".
QString fotoSayisi(int n) {
    const QString s = sayi(n);
    return LD({
        {QStringLiteral("tr"), s + QStringLiteral(" / 3 fotoğraf eklendi")},
        {QStringLiteral("en"), s + QStringLiteral(" of 3 photos added")},
        {QStringLiteral("es"), s + QStringLiteral(" de 3 fotos añadidas")},
        {QStringLiteral("zh"), QStringLiteral("已添加 ") + s + QStringLiteral("/3 张照片")},
        {QStringLiteral("ar"), QStringLiteral("تمت إضافة ") + s + QStringLiteral(" من 3 صور")},
    });
}

// Shows n as it comes, so callers count from 1; a zero-based index would read "Photo 0".
QString fotoAdi(int n) {
    const QString s = sayi(n);
    return LD({
        {QStringLiteral("tr"), QStringLiteral("Fotoğraf ") + s},
        {QStringLiteral("en"), QStringLiteral("Photo ") + s},
        {QStringLiteral("es"), QStringLiteral("Foto ") + s},
        {QStringLiteral("zh"), QStringLiteral("照片 ") + s},
        {QStringLiteral("ar"), QStringLiteral("الصورة ") + s},
    });
}

QString fotoKaldir(int n) {
    const QString s = sayi(n);
    return LD({
        // The ordinal form needs no suffix that depends on the number's sound.
        {QStringLiteral("tr"), s + QStringLiteral(". fotoğrafı kaldır")},
        {QStringLiteral("en"), QStringLiteral("Remove photo ") + s},
        {QStringLiteral("es"), QStringLiteral("Quitar la foto ") + s},
        {QStringLiteral("zh"), QStringLiteral("移除照片 ") + s},
        {QStringLiteral("ar"), QStringLiteral("إزالة الصورة ") + s},
    });
}

// Turkish puts the sign first: 45 becomes "%45" there and "45%" elsewhere. n is already a
// percentage, not a fraction to be scaled.
QString yuzde(int n) {
    const QString s = sayi(n);
    return Dil::kod() == QLatin1String("tr") ? QStringLiteral("%") + s : s + QStringLiteral("%");
}

// The number stands after a colon at the end, so no noun has to agree with it and 1 reads as well
// as 5.
QString skor(int n) {
    const QString s = sayi(n);
    return LD({
        {QStringLiteral("tr"), QStringLiteral("Yakalanan kar topu: ") + s},
        {QStringLiteral("en"), QStringLiteral("Snowballs caught: ") + s},
        {QStringLiteral("es"), QStringLiteral("Bolas atrapadas: ") + s},
        {QStringLiteral("zh"), QStringLiteral("接住的雪球：") + s},
        {QStringLiteral("ar"), QStringLiteral("كرات الثلج الملتقطة: ") + s},
    });
}

// Without a name the greeting stands alone, and the early return makes the later *ad valid. An
// empty but present name still takes the named form and gives "Welcome, " with nothing after it,
// so a missing name must come as nullopt.
QString vedaBaslik(const std::optional<QString>& ad) {
    if (!ad) return L(QStringLiteral("Hoş geldin"), QStringLiteral("Welcome"));
    return LD({
        {QStringLiteral("tr"), QStringLiteral("Hoş geldin, ") + *ad},
        {QStringLiteral("en"), QStringLiteral("Welcome, ") + *ad},
        {QStringLiteral("es"), QStringLiteral("Te damos la bienvenida, ") + *ad},
        {QStringLiteral("zh"), QStringLiteral("欢迎你，") + *ad},
        {QStringLiteral("ar"), QStringLiteral("أهلًا بك، ") + *ad},
    });
}

} // namespace Metin
