#include "KareKesici/Klip.h"

#include "KareKesici/KesimHatasi.h"
#include "Platform/media/FrameBufferPool.h"
#include "Platform/media/VideoReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace {

bool boyutUygun(int w, int h) {
    return w > 0 && h > 0 && w <= Klip::enBuyukKenar && h <= Klip::enBuyukKenar &&
           static_cast<long long>(w) * h <= Klip::enBuyukPiksel;
}

// The frame as the callback sees it, in the picture `toNv12` gave.
YuvKare yuvKare(const platform::Nv12Picture& p, bool bt601) {
    YuvKare k;
    k.w = p.width;
    k.h = p.height;
    k.yTaban = p.luma;
    k.yAdim = p.lumaStride;
    k.cTaban = p.chroma;
    k.cAdim = p.chromaStride;
    k.cw = (p.width + 1) / 2;
    k.ch = (p.height + 1) / 2;
    k.bt601 = bt601;
    return k;
}

} // namespace

namespace Klip {

struct AcikKlip {
    QString yol;
    qint64 boyut = -1; // the file as it was opened
    QDateTime degisme;
    std::unique_ptr<platform::VideoReader> okuyucu; // probed
};

void AcikKlipSil::operator()(AcikKlip* o) const {
    delete o;
}

CozmeBellegi::CozmeBellegi() : kareler_(std::make_unique<platform::FrameBufferPool>()) {}

CozmeBellegi::~CozmeBellegi() = default;

std::size_t CozmeBellegi::saklanan() const {
    const std::lock_guard k(kilit_);
    return acikKlipler_.size();
}

std::unique_ptr<AcikKlip, AcikKlipSil> CozmeBellegi::al(const QString& yol) {
    std::unique_ptr<AcikKlip, AcikKlipSil> o;
    {
        const std::lock_guard k(kilit_);
        const auto it = std::find_if(acikKlipler_.begin(), acikKlipler_.end(),
                                     [&](const auto& x) { return x->yol == yol; });
        if (it == acikKlipler_.end()) return nullptr;
        o = std::move(*it);
        acikKlipler_.erase(it);
    }
    // A file changed since would be read through the old file's index.
    const QFileInfo dosya(yol);
    if (dosya.size() != o->boyut || dosya.lastModified() != o->degisme) return nullptr;
    return o;
}

void CozmeBellegi::sakla(std::unique_ptr<AcikKlip, AcikKlipSil> o) {
    const std::lock_guard k(kilit_);
    // One per clip: a clip is decoded once from its start, then again for the frames it gives.
    for (const auto& x : acikKlipler_)
        if (x->yol == o->yol) return;
    acikKlipler_.push_back(std::move(o));
}

KlipBilgisi oku(const QString& yol, const KareIsleyici& kareIsle) {
    return oku(yol, kareIsle, OkumaAyari{});
}

int baslangicKaresi(const KlipBilgisi& b, int ilkGerekli) {
    if (ilkGerekli <= 0 || std::size_t(ilkGerekli) >= b.zamanlar.size()) return 0;
    const auto it = std::upper_bound(b.anahtarKareler.begin(), b.anahtarKareler.end(), ilkGerekli);
    return it == b.anahtarKareler.begin() ? 0 : *(it - 1);
}

namespace {

// Decodes the clip; sets `basaDon` when a decoding started part way, or passing frames over, cannot tell
// which frames it reached. `sonVerilen` is the number of the last frame handed over (-1: none yet).
KlipBilgisi coz(const QString& yol, const KareIsleyici& kareIsle, const OkumaAyari& ayar, bool& basaDon,
                int& sonVerilen) {
    const QString ad = QFileInfo(yol).fileName();
    auto okunamadi = [&](const QString& ek) { return KesimHatasi::klipOkunamadi(ad + ek); };
    using Asama = platform::VideoReadError::Stage;
    const auto okumaHatasi = [&](const platform::VideoReadError& e) {
        if (e.stage == Asama::opening) return okunamadi(QStringLiteral(" (video izi yok)"));
        const QString bos =
            e.stage == Asama::starting ? QStringLiteral("okuma başlamadı") : QStringLiteral("çözme hatası");
        return okunamadi(QStringLiteral(": ") + (e.detail.isEmpty() ? bos : e.detail));
    };
    // The reader's failures become this clip's error. The caller's callbacks run inside the decoding; what
    // they throw passes unchanged, a reading error of their own included.
    bool cagiranin = false;
    const auto cagiraninIcin = [&cagiranin](auto& is) {
        return [&is, &cagiranin](auto&&... a) {
            try {
                return is(std::forward<decltype(a)>(a)...);
            } catch (const platform::VideoReadError&) {
                cagiranin = true;
                throw;
            }
        };
    };
    try {
        // The file kept opened and probed by a decoding of the clip from its start, taken up only with that
        // decoding's facts, which place the frames it reaches once it has moved back. Its track's parameters
        // are those the probing found, so the decoder starts as it would on a freshly probed file.
        std::unique_ptr<AcikKlip, AcikKlipSil> acik;
        if (ayar.cozmeBellegi && ayar.bilinen && !ayar.bilinen->zamanlar.empty())
            acik = ayar.cozmeBellegi->al(yol);
        const bool yeniden = bool(acik);
        if (!acik) {
            acik.reset(new AcikKlip{yol, {}, {}, {}});
            const QFileInfo dosya(yol);
            acik->boyut = dosya.size();
            acik->degisme = dosya.lastModified();
            acik->okuyucu = platform::VideoReader::open(yol);
        }
        platform::VideoReader& okuyucu = *acik->okuyucu;

        const double hamFps = okuyucu.nominalFrameRate();
        const double fps = (std::isfinite(hamFps) && hamFps > 1) ? hamFps : 24;
        const int kw = okuyucu.declaredWidth(), kh = okuyucu.declaredHeight();
        if ((kw != 0 || kh != 0) && !boyutUygun(kw, kh))
            throw okunamadi(QStringLiteral(": kare boyutu desteklenmiyor (%1x%2)").arg(kw).arg(kh));

        std::optional<platform::VideoDecoder> kodcu;
        kodcu.emplace(okuyucu, ayar.cozucuIsParcacigi,
                      ayar.cozmeBellegi ? &ayar.cozmeBellegi->kareler() : nullptr);

        KlipBilgisi bilgi;
        bilgi.fps = fps;
        int i = 0;
        bool bt601 = false;

        // Starting part way: the frames reached are numbered by their time stamps among those of the earlier
        // decoding, and checked up to the first needed frame.
        const std::vector<long long>* bilinenZaman = nullptr;
        bool konumBelirsiz = false;
        if (ayar.bilinen) {
            // A kept file stands at its end: it always moves back.
            const int baslangic = baslangicKaresi(*ayar.bilinen, ayar.ilkGerekli);
            if (baslangic > 0 || yeniden) {
                if (okuyucu.seekBackTo(ayar.bilinen->zamanlar[std::size_t(baslangic)])) {
                    bilinenZaman = &ayar.bilinen->zamanlar;
                    konumBelirsiz = true;
                } else if (yeniden) {
                    basaDon = true;
                    return {};
                }
            }
        }
        // Frames nothing is predicted from that are not needed are not decoded at all. Which frame a packet
        // holds comes from its stamp, among those of the earlier decoding; so do the numbers of the frames
        // that come out, and only frames passed over on purpose may be missing.
        const bool atlama = ayar.bilinen && ayar.gerekli && ayar.bilinen->paketZamanlari &&
                            !ayar.bilinen->zamanlar.empty() && okuyucu.canSkipUnreferenced();
        std::vector<bool> atlanan; // by frame number: passed over on purpose
        if (atlama) {
            bilinenZaman = &ayar.bilinen->zamanlar;
            atlanan.assign(bilinenZaman->size(), false);
        }
        if (bilinenZaman) bt601 = ayar.bilinen->bt601; // frame 0 may never come out
        const auto siraNo = [&](long long zaman) {
            const auto it = std::lower_bound(bilinenZaman->begin(), bilinenZaman->end(), zaman);
            return it == bilinenZaman->end() || *it != zaman ? -1 : int(it - bilinenZaman->begin());
        };
        // Whether the frame's place is unknown or contradicts the earlier decoding.
        const auto yeriTutmuyor = [&](long long zaman) {
            if (konumBelirsiz || atlama) {
                const int n = siraNo(zaman);
                if (n < 0) return true;
                if (konumBelirsiz) {
                    if (n > ayar.ilkGerekli) return true;
                    konumBelirsiz = false;
                } else {
                    if (n < i) return true;
                    for (int k = i; k < n; ++k)
                        if (!atlanan[std::size_t(k)]) return true;
                    bilgi.cozulmeyen += n - i;
                }
                i = n;
                return false;
            }
            return i <= ayar.ilkGerekli && (*bilinenZaman)[std::size_t(i)] != zaman;
        };
        // Records the place of frame i, about to be counted, while decoding from the first frame.
        bool zamanlarGecerli = !bilinenZaman;
        bool paketZamanlari = true;
        const auto yeriniKaydet = [&](const platform::DecodedVideoFrame& f) {
            if (bilinenZaman) return;
            if (f.isKeyFrame()) bilgi.anahtarKareler.push_back(i);
            if (!zamanlarGecerli) return;
            const long long zaman = f.timestamp();
            paketZamanlari = paketZamanlari && f.packetTimestamp() == zaman;
            if (zaman == platform::VideoReader::noTimestamp ||
                (!bilgi.zamanlar.empty() && zaman <= bilgi.zamanlar.back())) {
                zamanlarGecerli = false;
                bilgi.zamanlar = {};
                return;
            }
            bilgi.zamanlar.push_back(zaman);
        };

        // Each decoded frame: numbered, checked against the earlier decoding, counted, and handed over when
        // needed; false when decoding must stop.
        const auto kareAl = [&](platform::DecodedVideoFrame& f) -> bool {
            if (!boyutUygun(f.width(), f.height()))
                throw okunamadi(
                    QStringLiteral(": kare boyutu desteklenmiyor (%1x%2)").arg(f.width()).arg(f.height()));
            if (bilinenZaman && yeriTutmuyor(f.timestamp())) {
                basaDon = true;
                return false;
            }
            if (i == 0) bt601 = f.bt601();
            if (ayar.gerekli && !ayar.gerekli(i)) {
                // Not looked at: only counted, as it would be when converted.
                if (!f.convertible()) {
                    if (i == 0) throw okunamadi(QStringLiteral(" (çıktı eklenemedi)"));
                    return true;
                }
                bilgi.w = f.width();
                bilgi.h = f.height();
                yeriniKaydet(f);
                ++i;
                return true;
            }
            platform::Nv12Picture resim;
            platform::Nv12Planes yer;
            if (ayar.hedef) {
                const Hedef h = ayar.hedef(i, f.width(), f.height());
                yer = {h.y, h.yAdim, h.c, h.cAdim};
            }
            if (!f.toNv12(bt601, resim, ayar.hedef ? &yer : nullptr)) {
                if (i == 0) throw okunamadi(QStringLiteral(" (çıktı eklenemedi)"));
                return true; // a frame without usable planes is skipped, as is a sample without an image
            }
            const YuvKare kare = yuvKare(resim, bt601);
            bilgi.w = kare.w;
            bilgi.h = kare.h;
            yeriniKaydet(f);
            sonVerilen = i;
            const bool devam = kareIsle(i, kare);
            ++i;
            return devam;
        };

        const auto atlanacak = [&](long long zaman) {
            const int n = zaman == platform::VideoReader::noTimestamp ? -1 : siraNo(zaman);
            const bool atla = n >= 0 && !ayar.gerekli(n);
            if (atla) atlanan[std::size_t(n)] = true;
            return atla;
        };
        const bool sonaVardi =
            kodcu->run(atlama ? std::function<bool(long long)>(cagiraninIcin(atlanacak)) : nullptr,
                       cagiraninIcin(kareAl));
        kodcu.reset(); // before its reader may be handed on

        if (konumBelirsiz) basaDon = true; // nothing reached at all
        if (atlama && !basaDon && sonaVardi) {
            // Frames after the last one that came out: all passed over on purpose, or some went missing.
            for (std::size_t k = std::size_t(i); k < atlanan.size() && !basaDon; ++k)
                basaDon = !atlanan[k];
            if (!basaDon) bilgi.cozulmeyen += int(atlanan.size()) - i, i = int(atlanan.size());
        }
        if (basaDon) return {};

        if (i == 0) throw okunamadi(QStringLiteral(" (hiç kare çözülemedi)"));
        // A decoding from the first frame to the last, which recorded where the frames sit, keeps its opened
        // file for the clip's next decoding.
        if (ayar.cozmeBellegi && !ayar.bilinen && sonaVardi && !bilgi.zamanlar.empty())
            ayar.cozmeBellegi->sakla(std::move(acik));
        bilgi.kare = i;
        bilgi.bt601 = bt601;
        bilgi.paketZamanlari = paketZamanlari && !bilgi.zamanlar.empty();
        return bilgi;
    } catch (const platform::VideoReadError& e) {
        if (cagiranin) throw;
        throw okumaHatasi(e);
    }
}

} // namespace

KlipBilgisi oku(const QString& yol, const KareIsleyici& kareIsle, const OkumaAyari& ayar) {
    bool basaDon = false;
    int sonVerilen = -1;
    KlipBilgisi bilgi = coz(yol, kareIsle, ayar, basaDon, sonVerilen);
    if (!basaDon) return bilgi;
    // Again from the start, every frame decoded, for the frames not handed over yet.
    OkumaAyari bastan = ayar;
    bastan.bilinen = nullptr;
    if (sonVerilen >= 0)
        bastan.gerekli = [&ayar, sonVerilen](int n) {
            return n > sonVerilen && (!ayar.gerekli || ayar.gerekli(n));
        };
    basaDon = false;
    return coz(yol, kareIsle, bastan, basaDon, sonVerilen);
}

} // namespace Klip
