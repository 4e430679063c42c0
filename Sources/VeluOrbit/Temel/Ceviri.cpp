/*
 * Builds the Spanish, Chinese and Arabic lookup tables for the interface from one list of rows
 * compiled into the program. The rows are plain UTF-8 literals; the first call to tablo() decodes
 * them, fills the three tables in one pass and keeps the result for the rest of the process. Later
 * calls return the same tables by const reference. The English text is itself the key, so
 * rewording it in a row also changes what a lookup has to ask for.
 */
#include "Dil.h"

#include <QtGlobal>
#include <iterator>

namespace Ceviri {

namespace {

// One row per English key, with its Spanish, Chinese and Arabic translations: keeping the three
// languages in one row keeps their tables on the same keys in the same order.
struct Satir {
    // The key, compared character by character: "1–3 photos…" holds an en dash and "Continue
    // setup…" a single ellipsis character, so a hyphen or three dots in the text looked up would
    // not match.
    const char* en;
    // Rows are filled by position, not by field name. Reordering these fields without reordering
    // every row would still compile, and would put one language's texts under another's code.
    const char* es;
    const char* zh;
    // Arabic is stored in reading order, first letter first; the right-to-left layout happens at
    // display. An editor may therefore show the strings of a row in a different visual order from
    // the one the compiler sees.
    const char* ar;
};

// The length is deduced, so a new row needs no count changed, and row order has no effect on
// lookups. Only the English keys must be unique: "Ready" and "Done" share the Spanish "Listo", so
// a translation cannot be traced back to one key. Neighbouring literals without a comma between
// them join into one string, which is why a split sentence keeps its space inside the quotes. A
// row that stops short still compiles, leaving a null pointer that decodes to an empty text.
constexpr Satir kSatirlar[] = {
    {"Hello", "Hola", "你好", "مرحبًا"},
    {"Furry friends,", "Amigos peludos,", "毛茸茸的朋友，", "أصدقاؤك ذوو الفراء،"},
    {"always", "siempre", "永远", "دائمًا"},
    {"by your side.", "a tu lado.", "在你身边。", "بجانبك."},
    {"Give them a pat as they pass.", "Acarícialos cuando pasen.", "它们经过时摸一摸吧。",
     "ربّت عليهم وهم يمرّون."},
    {"Let's begin", "Empecemos", "开始吧", "لنبدأ"},
    {"Add your pet's photos", "Añade fotos de tu mascota", "添加宠物的照片", "أضف صور حيوانك الأليف"},
    {"1–3 photos. Whole body, good light, just them.",
     "De 1 a 3 fotos. Cuerpo entero, buena luz, solo tu mascota.", "1–3 张照片。拍到全身，光线充足，只有它。",
     "من صورة إلى 3 صور. الجسم كاملًا، إضاءة جيدة، وهو وحده."},
    {"Drop photos here", "Suelta las fotos aquí", "把照片拖到这里", "أفلت الصور هنا"},
    {"or click the folder", "o haz clic en la carpeta", "或点击文件夹", "أو انقر على المجلد"},
    {"Photos are used only to create your pet, then deleted from the server.",
     "Las fotos solo se usan para crear tu mascota y luego se borran del servidor.",
     "照片仅用于生成你的宠物，之后会从服务器删除。", "تُستخدم الصور لإنشاء حيوانك فقط، ثم تُحذف من الخادم."},
    {"Choose photos", "Elegir fotos", "选择照片", "اختر الصور"},
    {"Cat", "Gato", "猫", "قطة"},
    {"Dog", "Perro", "狗", "كلب"},
    {"Continue", "Continuar", "继续", "متابعة"},
    {"Back", "Atrás", "返回", "رجوع"},
    {"Add", "Añadir", "添加", "إضافة"},
    {"Photos", "Fotos", "照片", "الصور"},
    {"You can add up to three photos.", "Puedes añadir hasta tres fotos.", "最多可添加三张照片。",
     "يمكنك إضافة ثلاث صور كحد أقصى."},
    {"This file couldn't be opened as a photo.", "Este archivo no se pudo abrir como foto.",
     "无法将此文件作为照片打开。", "تعذّر فتح هذا الملف كصورة."},
    {"Creating your pet", "Creando tu mascota", "正在生成你的宠物", "جارٍ إنشاء حيوانك الأليف"},
    {"About 2–3 minutes. Let's play while we wait: click the little screen to throw a snowball.",
     "Unos 2–3 minutos. Juguemos mientras tanto: haz clic en la pantallita para lanzar una bola de nieve.",
     "大约 2–3 分钟。等待时玩一会儿：点击小屏幕扔雪球。",
     "حوالي 2–3 دقائق. لنلعب أثناء الانتظار: انقر على الشاشة الصغيرة لرمي كرة ثلج."},
    {"Sending photos", "Enviando fotos", "正在发送照片", "جارٍ إرسال الصور"},
    {"In the queue", "En cola", "排队中", "في قائمة الانتظار"},
    {"Drawing your pet", "Dibujando tu mascota", "正在绘制你的宠物", "جارٍ رسم حيوانك"},
    {"Preparing the moves", "Preparando los movimientos", "正在准备动作", "جارٍ تجهيز الحركات"},
    {"Downloading the moves", "Descargando los movimientos", "正在下载动作", "جارٍ تنزيل الحركات"},
    {"Cutting the frames", "Recortando los fotogramas", "正在裁剪画面", "جارٍ قصّ الإطارات"},
    {"Ready", "Listo", "完成", "جاهز"},
    {"Connection lost, retrying", "Conexión perdida, reintentando", "连接中断，正在重试",
     "انقطع الاتصال، جارٍ إعادة المحاولة"},
    {"Your pet couldn't be created.", "No se pudo crear tu mascota.", "未能生成你的宠物。",
     "تعذّر إنشاء حيوانك."},
    {"The moves were downloaded but the frames couldn't be prepared.",
     "Los movimientos se descargaron, pero no se pudieron preparar los fotogramas.",
     "动作已下载，但画面未能准备好。", "تم تنزيل الحركات لكن تعذّر تجهيز الإطارات."},
    {"Try again", "Reintentar", "重试", "إعادة المحاولة"},
    {"Change photos", "Cambiar fotos", "更换照片", "تغيير الصور"},
    {"Ready, on the way", "Listo, ya viene", "准备好了，马上就到", "جاهز، في الطريق"},
    {"Look at the top of this window.", "Mira la parte superior de esta ventana.", "看看这个窗口的顶部。",
     "انظر إلى أعلى هذه النافذة."},
    {"Here they are", "Aquí está", "它来了", "ها هو"},
    {"Give them a name.", "Ponle un nombre.", "给它起个名字。", "امنحه اسمًا."},
    {"Done", "Listo", "完成", "تم"},
    {"Welcome", "Te damos la bienvenida", "欢迎你", "أهلًا بك"},
    {"They live on your desktop now. Click, pet, pick them up and drop them on a window. Snow, wallpapers "
     "and the other settings are under the paw icon in the menu bar.",
     "Ya vive en tu escritorio. Haz clic, acarícialo, levántalo y suéltalo sobre una ventana. La nieve, los "
     "fondos y los demás ajustes están en el icono de la huella de la barra de menús.",
     "它现在住在你的桌面上了。点击它、抚摸它，把它拎起来放到窗口上。雪、壁纸和其他设置都在菜单栏的爪印图标里"
     "。",
     "صار يعيش على سطح مكتبك. انقر عليه، داعبه، احمله وضعه فوق نافذة. الثلج والخلفيات وبقية الإعدادات تحت "
     "أيقونة الكفّ في شريط القوائم."},
    {"Name", "Nombre", "名字", "الاسم"},
    {"I'll name them later", "Le pondré nombre después", "稍后再起名", "سأسمّيه لاحقًا"},
    {"Start playing", "A jugar", "开始玩吧", "ابدأ اللعب"},
    {"Hi!", "¡Hola!", "你好！", "مرحبًا!"},
    {"Close", "Cerrar", "关闭", "إغلاق"},
    {"Continue setup…", "Continuar configuración…", "继续设置…", "متابعة الإعداد…"},
    {"Add your own pet…", "Añade tu propia mascota…", "添加你自己的宠物…", "أضف حيوانك الخاص…"},
    {"Couldn't reach the server. Check your internet connection and try again.",
     "No se pudo conectar con el servidor. Revisa tu conexión a internet e inténtalo de nuevo.",
     "无法连接服务器。请检查网络连接后重试。",
     "تعذّر الوصول إلى الخادم. تحقّق من اتصالك بالإنترنت وحاول مجددًا."},
    {"The disk is full. Free up some space and try again.",
     "El disco está lleno. Libera algo de espacio e inténtalo de nuevo.", "磁盘已满。请腾出一些空间后重试。",
     "القرص ممتلئ. أفرغ بعض المساحة وحاول مجددًا."},
    {"Couldn't write to the disk. Try again.", "No se pudo escribir en el disco. Inténtalo de nuevo.",
     "无法写入磁盘。请重试。", "تعذّرت الكتابة على القرص. حاول مجددًا."},
    {"Language", "Idioma", "语言", "اللغة"},
    {"Music", "Música", "音乐", "الموسيقى"},
};

} // namespace

// The outer key is the language code and the inner key the English text: "es" and then "Cat" leads
// to "Gato". There is no "en" entry, because English needs no translation. The reference stays
// valid until the program's static objects are destroyed.
const QHash<QString, Tablo>& tablo() {
    // A local static is initialised once even if several threads make the first call together; the
    // others wait for it. The lambda lets the tables be filled step by step while the finished
    // result is const.
    static const QHash<QString, Tablo> tablolar = [] {
        Tablo es, zh, ar;
        // std::size gives an unsigned size_t, while Qt containers count in the signed qsizetype,
        // hence the explicit conversion.
        const auto n = static_cast<qsizetype>(std::size(kSatirlar));
        // Each row adds one entry to each table, so with unique keys the row count is also the
        // final size and the tables need not grow while being filled.
        es.reserve(n);
        zh.reserve(n);
        ar.reserve(n);
        for (const Satir& s : kSatirlar) {
            // Decoded once per row and used as the key of all three tables; QString shares its
            // data between copies, so the key's characters are held once.
            const QString en = QString::fromUtf8(s.en);
            // This must come before the insert below, or every row would find its own key.
            // Checking only the Spanish table is enough, since all three receive the same keys.
            // The check is compiled out when QT_NO_DEBUG is defined, so a duplicate shows up only
            // in a build with assertions.
            Q_ASSERT_X(!es.contains(en), "Ceviri::tablo", "duplicate English key");
            es.insert(en, QString::fromUtf8(s.es));
            zh.insert(en, QString::fromUtf8(s.zh));
            ar.insert(en, QString::fromUtf8(s.ar));
        }
        return QHash<QString, Tablo>{
            {QStringLiteral("es"), es}, {QStringLiteral("zh"), zh}, {QStringLiteral("ar"), ar}};
    }();
    return tablolar;
}

} // namespace Ceviri
