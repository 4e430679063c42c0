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

// One decoding of a clip, in named steps: take up the opened and probed file an earlier decoding kept, or
// open and probe it; when starting part way, seek back to a key frame; decide which frames are skipped
// undecoded; then decode, numbering each frame, checking it against the earlier decoding and handing it
// over when needed. Sets `basaDon` when a decoding started part way, or passing frames over, cannot tell
// which frames it reached: the caller then starts over from the first frame. `sonVerilen` is the number
// of the last frame handed over (-1: none yet).
class Cozum {
public:
    Cozum(const QString& yol, const KareIsleyici& kareIsle, const OkumaAyari& ayar, bool& basaDon,
          int& sonVerilen)
        : yol_(yol), kareIsle_(kareIsle), ayar_(ayar), basaDon_(basaDon), sonVerilen_(sonVerilen),
          ad_(QFileInfo(yol).fileName()) {}

    KlipBilgisi calistir();

private:
    KesimHatasi okunamadi(const QString& ek) const { return KesimHatasi::klipOkunamadi(ad_ + ek); }
    KesimHatasi okumaHatasi(const platform::VideoReadError& e) const;
    // The caller's callbacks run inside the decoding; what they throw passes unchanged, a reading error of
    // their own included.
    template <class Is> auto cagiraninIcin(Is is);

    void probuAl();
    bool geriSar();
    void atlamayiKur();
    KlipBilgisi coz();

    int siraNo(long long zaman) const;
    bool yeriTutmuyor(long long zaman);
    void yeriniKaydet(const platform::DecodedVideoFrame& f);
    bool kareAl(platform::DecodedVideoFrame& f);
    bool atlanacak(long long zaman);
    void sondakiAtlananlar(bool sonaVardi);

    const QString& yol_;
    const KareIsleyici& kareIsle_;
    const OkumaAyari& ayar_;
    bool& basaDon_;
    int& sonVerilen_;
    const QString ad_;
    bool cagiranin_ = false; // a reading error came from the caller's callbacks

    // The file, then its decoder, which goes first.
    std::unique_ptr<AcikKlip, AcikKlipSil> acik_;
    bool yeniden_ = false; // taken up from an earlier decoding
    std::optional<platform::VideoDecoder> kodcu_;

    KlipBilgisi bilgi_;
    int i_ = 0; // the number of the next frame
    bool bt601_ = false;
    // Starting part way: the frames reached are numbered by their time stamps among those of the earlier
    // decoding, and checked up to the first needed frame.
    const std::vector<long long>* bilinenZaman_ = nullptr;
    bool konumBelirsiz_ = false;
    // Frames nothing is predicted from that are not needed are not decoded at all.
    bool atlama_ = false;
    std::vector<bool> atlanan_; // by frame number: passed over on purpose
    // While decoding from the first frame: whether the frames' places are still recorded.
    bool zamanlarGecerli_ = true;
    bool paketZamanlari_ = true;
};

KesimHatasi Cozum::okumaHatasi(const platform::VideoReadError& e) const {
    using Asama = platform::VideoReadError::Stage;
    if (e.stage == Asama::opening) return okunamadi(QStringLiteral(" (video izi yok)"));
    const QString bos =
        e.stage == Asama::starting ? QStringLiteral("okuma başlamadı") : QStringLiteral("çözme hatası");
    return okunamadi(QStringLiteral(": ") + (e.detail.isEmpty() ? bos : e.detail));
}

template <class Is> auto Cozum::cagiraninIcin(Is is) {
    return [is, this](auto&&... a) {
        try {
            return is(std::forward<decltype(a)>(a)...);
        } catch (const platform::VideoReadError&) {
            cagiranin_ = true;
            throw;
        }
    };
}

// Reuse the probe: the file kept opened and probed by a decoding of the clip from its start, taken up only
// with that decoding's facts, which place the frames it reaches once it has moved back. Its track's
// parameters are those the probing found, so the decoder starts as it would on a freshly probed file.
void Cozum::probuAl() {
    if (ayar_.cozmeBellegi && ayar_.bilinen && !ayar_.bilinen->zamanlar.empty())
        acik_ = ayar_.cozmeBellegi->al(yol_);
    yeniden_ = bool(acik_);
    if (!acik_) {
        acik_.reset(new AcikKlip{yol_, {}, {}, {}});
        const QFileInfo dosya(yol_);
        acik_->boyut = dosya.size();
        acik_->degisme = dosya.lastModified();
        acik_->okuyucu = platform::VideoReader::open(yol_);
    }
}

// Seek: a decoding that needs no frame before the first needed one starts at the last key frame up to it;
// a kept file stands at its end and always moves back. False when a kept file cannot move back: the clip
// is then decoded again from the start.
bool Cozum::geriSar() {
    if (!ayar_.bilinen) return true;
    const int baslangic = baslangicKaresi(*ayar_.bilinen, ayar_.ilkGerekli);
    if (baslangic == 0 && !yeniden_) return true;
    if (acik_->okuyucu->seekBackTo(ayar_.bilinen->zamanlar[std::size_t(baslangic)])) {
        bilinenZaman_ = &ayar_.bilinen->zamanlar;
        konumBelirsiz_ = true;
        return true;
    }
    return !yeniden_;
}

// Skip: which frame a packet holds comes from its stamp, among those of the earlier decoding; so do the
// numbers of the frames that come out, and only frames passed over on purpose may be missing.
void Cozum::atlamayiKur() {
    atlama_ = ayar_.bilinen && ayar_.gerekli && ayar_.bilinen->paketZamanlari &&
              !ayar_.bilinen->zamanlar.empty() && acik_->okuyucu->canSkipUnreferenced();
    if (atlama_) {
        bilinenZaman_ = &ayar_.bilinen->zamanlar;
        atlanan_.assign(bilinenZaman_->size(), false);
    }
    if (bilinenZaman_) bt601_ = ayar_.bilinen->bt601; // frame 0 may never come out
    zamanlarGecerli_ = !bilinenZaman_;
}

int Cozum::siraNo(long long zaman) const {
    const auto it = std::lower_bound(bilinenZaman_->begin(), bilinenZaman_->end(), zaman);
    return it == bilinenZaman_->end() || *it != zaman ? -1 : int(it - bilinenZaman_->begin());
}

// Whether the frame's place is unknown or contradicts the earlier decoding.
bool Cozum::yeriTutmuyor(long long zaman) {
    if (konumBelirsiz_ || atlama_) {
        const int n = siraNo(zaman);
        if (n < 0) return true;
        if (konumBelirsiz_) {
            if (n > ayar_.ilkGerekli) return true;
            konumBelirsiz_ = false;
        } else {
            if (n < i_) return true;
            for (int k = i_; k < n; ++k)
                if (!atlanan_[std::size_t(k)]) return true;
            bilgi_.cozulmeyen += n - i_;
        }
        i_ = n;
        return false;
    }
    return i_ <= ayar_.ilkGerekli && (*bilinenZaman_)[std::size_t(i_)] != zaman;
}

// Records the place of frame i, about to be counted, while decoding from the first frame.
void Cozum::yeriniKaydet(const platform::DecodedVideoFrame& f) {
    if (bilinenZaman_) return;
    if (f.isKeyFrame()) bilgi_.anahtarKareler.push_back(i_);
    if (!zamanlarGecerli_) return;
    const long long zaman = f.timestamp();
    paketZamanlari_ = paketZamanlari_ && f.packetTimestamp() == zaman;
    if (zaman == platform::VideoReader::noTimestamp ||
        (!bilgi_.zamanlar.empty() && zaman <= bilgi_.zamanlar.back())) {
        zamanlarGecerli_ = false;
        bilgi_.zamanlar = {};
        return;
    }
    bilgi_.zamanlar.push_back(zaman);
}

// Each decoded frame: numbered, checked against the earlier decoding, counted, and handed over when needed;
// false when decoding must stop.
bool Cozum::kareAl(platform::DecodedVideoFrame& f) {
    if (!boyutUygun(f.width(), f.height()))
        throw okunamadi(
            QStringLiteral(": kare boyutu desteklenmiyor (%1x%2)").arg(f.width()).arg(f.height()));
    if (bilinenZaman_ && yeriTutmuyor(f.timestamp())) {
        basaDon_ = true;
        return false;
    }
    if (i_ == 0) bt601_ = f.bt601();
    if (ayar_.gerekli && !ayar_.gerekli(i_)) {
        // Not looked at: only counted, as it would be when converted.
        if (!f.convertible()) {
            if (i_ == 0) throw okunamadi(QStringLiteral(" (çıktı eklenemedi)"));
            return true;
        }
        bilgi_.w = f.width();
        bilgi_.h = f.height();
        yeriniKaydet(f);
        ++i_;
        return true;
    }
    platform::Nv12Picture resim;
    platform::Nv12Planes yer;
    if (ayar_.hedef) {
        const Hedef h = ayar_.hedef(i_, f.width(), f.height());
        yer = {h.y, h.yAdim, h.c, h.cAdim};
    }
    if (!f.toNv12(bt601_, resim, ayar_.hedef ? &yer : nullptr)) {
        if (i_ == 0) throw okunamadi(QStringLiteral(" (çıktı eklenemedi)"));
        return true; // a frame without usable planes is skipped, as is a sample without an image
    }
    const YuvKare kare = yuvKare(resim, bt601_);
    bilgi_.w = kare.w;
    bilgi_.h = kare.h;
    yeriniKaydet(f);
    sonVerilen_ = i_;
    const bool devam = kareIsle_(i_, kare);
    ++i_;
    return devam;
}

bool Cozum::atlanacak(long long zaman) {
    const int n = zaman == platform::VideoReader::noTimestamp ? -1 : siraNo(zaman);
    const bool atla = n >= 0 && !ayar_.gerekli(n);
    if (atla) atlanan_[std::size_t(n)] = true;
    return atla;
}

// Frames after the last one that came out: all passed over on purpose, or some went missing.
void Cozum::sondakiAtlananlar(bool sonaVardi) {
    if (!atlama_ || basaDon_ || !sonaVardi) return;
    for (std::size_t k = std::size_t(i_); k < atlanan_.size() && !basaDon_; ++k)
        basaDon_ = !atlanan_[k];
    if (!basaDon_) bilgi_.cozulmeyen += int(atlanan_.size()) - i_, i_ = int(atlanan_.size());
}

KlipBilgisi Cozum::coz() {
    probuAl();
    platform::VideoReader& okuyucu = *acik_->okuyucu;

    const double hamFps = okuyucu.nominalFrameRate();
    const double fps = (std::isfinite(hamFps) && hamFps > 1) ? hamFps : 24;
    const int kw = okuyucu.declaredWidth(), kh = okuyucu.declaredHeight();
    if ((kw != 0 || kh != 0) && !boyutUygun(kw, kh))
        throw okunamadi(QStringLiteral(": kare boyutu desteklenmiyor (%1x%2)").arg(kw).arg(kh));

    kodcu_.emplace(okuyucu, ayar_.cozucuIsParcacigi,
                   ayar_.cozmeBellegi ? &ayar_.cozmeBellegi->kareler() : nullptr);
    bilgi_.fps = fps;

    if (!geriSar()) {
        basaDon_ = true;
        return {};
    }
    atlamayiKur();

    const bool sonaVardi = kodcu_->run(
        atlama_ ? std::function<bool(long long)>(cagiraninIcin([this](long long z) { return atlanacak(z); }))
                : nullptr,
        cagiraninIcin([this](platform::DecodedVideoFrame& f) { return kareAl(f); }));
    kodcu_.reset(); // before its reader may be handed on

    if (konumBelirsiz_) basaDon_ = true; // nothing reached at all
    sondakiAtlananlar(sonaVardi);
    if (basaDon_) return {};

    if (i_ == 0) throw okunamadi(QStringLiteral(" (hiç kare çözülemedi)"));
    // A decoding from the first frame to the last, which recorded where the frames sit, keeps its opened
    // file for the clip's next decoding.
    if (ayar_.cozmeBellegi && !ayar_.bilinen && sonaVardi && !bilgi_.zamanlar.empty())
        ayar_.cozmeBellegi->sakla(std::move(acik_));
    bilgi_.kare = i_;
    bilgi_.bt601 = bt601_;
    bilgi_.paketZamanlari = paketZamanlari_ && !bilgi_.zamanlar.empty();
    return std::move(bilgi_);
}

// The reader's failures become this clip's error.
KlipBilgisi Cozum::calistir() {
    try {
        return coz();
    } catch (const platform::VideoReadError& e) {
        if (cagiranin_) throw;
        throw okumaHatasi(e);
    }
}

// Start over: again from the first frame, every frame decoded, for the frames not handed over yet.
OkumaAyari bastanAyari(const OkumaAyari& ayar, int sonVerilen) {
    OkumaAyari bastan = ayar;
    bastan.bilinen = nullptr;
    if (sonVerilen >= 0)
        bastan.gerekli = [&ayar, sonVerilen](int n) {
            return n > sonVerilen && (!ayar.gerekli || ayar.gerekli(n));
        };
    return bastan;
}

} // namespace

KlipBilgisi oku(const QString& yol, const KareIsleyici& kareIsle, const OkumaAyari& ayar) {
    bool basaDon = false;
    int sonVerilen = -1;
    KlipBilgisi bilgi = Cozum(yol, kareIsle, ayar, basaDon, sonVerilen).calistir();
    if (!basaDon) return bilgi;
    const OkumaAyari bastan = bastanAyari(ayar, sonVerilen);
    basaDon = false;
    return Cozum(yol, kareIsle, bastan, basaDon, sonVerilen).calistir();
}

} // namespace Klip
