#include "KareKesici/Klip.h"

#include "KareKesici/KesimHatasi.h"
#include "Platform/MediaFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

QString hataMetni(int kod) {
    char tampon[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(kod, tampon, sizeof tampon);
    return QString::fromUtf8(tampon);
}

bool boyutUygun(int w, int h) {
    return w > 0 && h > 0 && w <= Klip::enBuyukKenar && h <= Klip::enBuyukKenar &&
           static_cast<long long>(w) * h <= Klip::enBuyukPiksel;
}

// Turns decoded frames of any pixel format into video-range NV12. Frames that already are video-range NV12
// are handed over as they are; everything else goes through swscale into one reused frame.
class Donusturucu {
public:
    // Whether the frame's pixel format can be converted at all (what `hazirla` checks before converting).
    static bool cevrilebilir(const AVFrame* kaynak) {
        AVPixelFormat giris = AV_PIX_FMT_NONE;
        bool tamAralik = false;
        return dogrudan(kaynak) || swsGirisi(kaynak, giris, tamAralik);
    }

    // Returns false when the frame's pixel format cannot be converted. With `yer`, the frame is converted
    // (or copied) into those planes and `kare` shows it there.
    bool hazirla(const AVFrame* kaynak, bool bt601, YuvKare& kare, const Klip::Hedef* yer = nullptr) {
        if (dogrudan(kaynak)) {
            doldur(kaynak, bt601, kare);
            if (yer) {
                const std::size_t cSatir = std::size_t(kare.cw) * 2;
                for (int r = 0; r < kare.h; ++r)
                    std::memcpy(yer->y + std::ptrdiff_t(r) * yer->yAdim,
                                kare.yTaban + std::ptrdiff_t(r) * kare.yAdim, std::size_t(kare.w));
                for (int r = 0; r < kare.ch; ++r)
                    std::memcpy(yer->c + std::ptrdiff_t(r) * yer->cAdim,
                                kare.cTaban + std::ptrdiff_t(r) * kare.cAdim, cSatir);
                yereBagla(*yer, kare);
            }
            return true;
        }
        AVPixelFormat giris = AV_PIX_FMT_NONE;
        bool tamAralik = false;
        const AVPixFmtDescriptor* tanim = swsGirisi(kaynak, giris, tamAralik);
        if (!tanim) return false;
        if (tanim->flags & AV_PIX_FMT_FLAG_RGB) tamAralik = true; // RGB is always full scale
        const int w = kaynak->width, h = kaynak->height;
        if (!olcekci_ || w != w_ || h != h_ || giris != giris_ || tamAralik != tamAralik_ ||
            bt601 != bt601_) {
            // The ranges must be known before initialisation: swscale's unscaled shortcuts (plain copies)
            // are only chosen when no range conversion is needed.
            olcekci_.reset(sws_alloc_context());
            if (!olcekci_) return false;
            SwsContext* c = olcekci_.get();
            av_opt_set_int(c, "srcw", w, 0);
            av_opt_set_int(c, "srch", h, 0);
            av_opt_set_int(c, "src_format", giris, 0);
            av_opt_set_int(c, "dstw", w, 0);
            av_opt_set_int(c, "dsth", h, 0);
            av_opt_set_int(c, "dst_format", AV_PIX_FMT_NV12, 0);
            av_opt_set_int(c, "src_range", tamAralik ? 1 : 0, 0);
            av_opt_set_int(c, "dst_range", 0, 0);
            av_opt_set_int(c, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, 0);
            if (sws_init_context(c, nullptr, nullptr) < 0) {
                olcekci_.reset();
                return false;
            }
            const int* katsayi = sws_getCoefficients(bt601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
            // Keep the clip's matrix on both sides; only the range (and RGB input) is converted.
            sws_setColorspaceDetails(c, katsayi, tamAralik ? 1 : 0, katsayi, 0, 0, 1 << 16, 1 << 16);
            w_ = w;
            h_ = h;
            giris_ = giris;
            tamAralik_ = tamAralik;
            bt601_ = bt601;
            hedef_.reset(av_frame_alloc());
            if (!hedef_) return false;
            hedef_->format = AV_PIX_FMT_NV12;
            hedef_->width = w;
            hedef_->height = h;
            if (av_frame_get_buffer(hedef_.get(), 64) < 0) {
                olcekci_.reset();
                return false;
            }
        }
        if (yer) {
            std::uint8_t* const duzlem[4] = {yer->y, yer->c, nullptr, nullptr};
            const int adim[4] = {yer->yAdim, yer->cAdim, 0, 0};
            if (sws_scale(olcekci_.get(), kaynak->data, kaynak->linesize, 0, h, duzlem, adim) <= 0)
                return false;
            doldur(hedef_.get(), bt601, kare);
            yereBagla(*yer, kare);
            return true;
        }
        if (sws_scale(olcekci_.get(), kaynak->data, kaynak->linesize, 0, h, hedef_->data, hedef_->linesize) <=
            0)
            return false;
        doldur(hedef_.get(), bt601, kare);
        return true;
    }

private:
    // Video-range NV12 with usable planes: handed over without conversion.
    static bool dogrudan(const AVFrame* kaynak) {
        return kaynak->format == AV_PIX_FMT_NV12 && kaynak->color_range != AVCOL_RANGE_JPEG &&
               kaynak->linesize[0] > 0 && kaynak->linesize[1] > 0 && kaynak->data[0] && kaynak->data[1];
    }

    // The format swscale is to read the frame as, and whether its samples are full range; null when swscale
    // cannot take the frame.
    static const AVPixFmtDescriptor* swsGirisi(const AVFrame* kaynak, AVPixelFormat& giris, bool& tamAralik) {
        tamAralik = kaynak->color_range == AVCOL_RANGE_JPEG;
        giris = platform::withoutFullRangeAlias(static_cast<AVPixelFormat>(kaynak->format), tamAralik);
        const AVPixFmtDescriptor* tanim = av_pix_fmt_desc_get(giris);
        if (!tanim || (tanim->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
            !sws_isSupportedInput(giris))
            return nullptr;
        return tanim;
    }

    static void yereBagla(const Klip::Hedef& yer, YuvKare& kare) {
        kare.yTaban = yer.y;
        kare.yAdim = yer.yAdim;
        kare.cTaban = yer.c;
        kare.cAdim = yer.cAdim;
    }

    static void doldur(const AVFrame* f, bool bt601, YuvKare& kare) {
        kare.w = f->width;
        kare.h = f->height;
        kare.yTaban = f->data[0];
        kare.yAdim = f->linesize[0];
        kare.cTaban = f->data[1];
        kare.cAdim = f->linesize[1];
        kare.cw = (f->width + 1) / 2;
        kare.ch = (f->height + 1) / 2;
        kare.bt601 = bt601;
    }

    std::unique_ptr<SwsContext, platform::ScaleFree> olcekci_;
    std::unique_ptr<AVFrame, platform::FrameFree> hedef_;
    int w_ = 0, h_ = 0;
    AVPixelFormat giris_ = AV_PIX_FMT_NONE;
    bool tamAralik_ = false;
    bool bt601_ = false;
};

bool anahtarKareMi(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    return f->flags & AV_FRAME_FLAG_KEY;
#else
    return f->key_frame;
#endif
}

bool bt601Mi(AVColorSpace c) {
    return c == AVCOL_SPC_BT470BG || c == AVCOL_SPC_SMPTE170M;
}

} // namespace

namespace Klip {

struct AcikKlip {
    QString yol;
    qint64 boyut = -1; // the file as it was opened
    QDateTime degisme;
    std::unique_ptr<AVFormatContext, platform::InputFormatFree> bicim; // probed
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

    // The file kept opened and probed by a decoding of the clip from its start, taken up only with that
    // decoding's facts, which place the frames it reaches once it has moved back. Its streams' parameters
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
        // Only plain local files in the containers a clip comes in: the path must never select a protocol
        // or reach the network, and the file must never name other files to read in its place.
        acik->bicim = platform::openLocalMediaFile(yol, platform::MediaContainers::movies);
        if (!acik->bicim) throw okunamadi(QStringLiteral(" (video izi yok)"));
        // Its failure only means some parameters stay unknown (a track without frames, say); the track
        // list below decides.
        avformat_find_stream_info(acik->bicim.get(), nullptr);
    }
    AVFormatContext* const bicim = acik->bicim.get();

    AVStream* iz = nullptr;
    for (unsigned i = 0; i < bicim->nb_streams; ++i) {
        AVStream* s = bicim->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            iz = s;
            break;
        }
    }
    if (!iz) throw okunamadi(QStringLiteral(" (video izi yok)"));
    for (unsigned i = 0; i < bicim->nb_streams; ++i)
        if (bicim->streams[i] != iz) bicim->streams[i]->discard = AVDISCARD_ALL;

    AVRational oran = iz->avg_frame_rate;
    if (oran.num <= 0 || oran.den <= 0) oran = iz->r_frame_rate;
    // The nominal rate is a single-precision value, widened.
    const double hamFps =
        (oran.num > 0 && oran.den > 0) ? static_cast<double>(static_cast<float>(av_q2d(oran))) : 0;
    const double fps = (std::isfinite(hamFps) && hamFps > 1) ? hamFps : 24;

    const AVCodecParameters* par = iz->codecpar;
    if ((par->width != 0 || par->height != 0) && !boyutUygun(par->width, par->height))
        throw okunamadi(
            QStringLiteral(": kare boyutu desteklenmiyor (%1x%2)").arg(par->width).arg(par->height));

    const AVCodec* kodek = avcodec_find_decoder(par->codec_id);
    if (!kodek) throw okunamadi(QStringLiteral(": ") + hataMetni(AVERROR_DECODER_NOT_FOUND));
    const std::unique_ptr<AVCodecContext, platform::CodecFree> kodcuSahibi(avcodec_alloc_context3(kodek));
    AVCodecContext* const kodcu = kodcuSahibi.get();
    if (!kodcu) throw okunamadi(QStringLiteral(": ") + hataMetni(AVERROR(ENOMEM)));
    if (const int r = avcodec_parameters_to_context(kodcu, par); r < 0)
        throw okunamadi(QStringLiteral(": ") + hataMetni(r));
    kodcu->pkt_timebase = iz->time_base;
    kodcu->thread_count = std::max(ayar.cozucuIsParcacigi, 1);
    kodcu->thread_type = FF_THREAD_FRAME;
    if (ayar.cozmeBellegi) ayar.cozmeBellegi->kareler().attach(kodcu);
    if (const int r = avcodec_open2(kodcu, kodek, nullptr); r < 0)
        throw okunamadi(QStringLiteral(": ") + (r ? hataMetni(r) : QStringLiteral("okuma başlamadı")));

    std::unique_ptr<AVPacket, platform::PacketFree> paket(av_packet_alloc());
    std::unique_ptr<AVFrame, platform::FrameFree> cozulen(av_frame_alloc());
    if (!paket || !cozulen) throw okunamadi(QStringLiteral(": ") + hataMetni(AVERROR(ENOMEM)));

    Donusturucu donusturucu;
    KlipBilgisi bilgi;
    bilgi.fps = fps;
    int i = 0;
    bool bt601 = false;
    bool dur = false;

    // Starting part way: the frames reached are numbered by their time stamps among those of the earlier
    // decoding, and checked up to the first needed frame.
    const std::vector<long long>* bilinenZaman = nullptr;
    bool konumBelirsiz = false;
    if (ayar.bilinen) {
        // A kept file stands at its end: it always moves back.
        const int baslangic = baslangicKaresi(*ayar.bilinen, ayar.ilkGerekli);
        if (baslangic > 0 || yeniden) {
            if (av_seek_frame(bicim, iz->index, ayar.bilinen->zamanlar[std::size_t(baslangic)],
                              AVSEEK_FLAG_BACKWARD) >= 0) {
                bilinenZaman = &ayar.bilinen->zamanlar;
                konumBelirsiz = true;
            } else if (yeniden) {
                basaDon = true;
                return {};
            }
        }
    }
    // Frames nothing is predicted from (H.264's non-reference pictures) that are not needed are not
    // decoded at all. Which frame a packet holds comes from its stamp, among those of the earlier decoding;
    // so do the numbers of the frames that come out, and only frames passed over on purpose may be missing.
    const bool atlama = ayar.bilinen && ayar.gerekli && ayar.bilinen->paketZamanlari &&
                        !ayar.bilinen->zamanlar.empty() && par->codec_id == AV_CODEC_ID_H264;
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
    const auto yeriniKaydet = [&](const AVFrame* f) {
        if (bilinenZaman) return;
        if (anahtarKareMi(f)) bilgi.anahtarKareler.push_back(i);
        if (!zamanlarGecerli) return;
        const long long zaman = f->best_effort_timestamp;
        paketZamanlari = paketZamanlari && f->pts == zaman;
        if (zaman == AV_NOPTS_VALUE || (!bilgi.zamanlar.empty() && zaman <= bilgi.zamanlar.back())) {
            zamanlarGecerli = false;
            bilgi.zamanlar = {};
            return;
        }
        bilgi.zamanlar.push_back(zaman);
    };

    auto cozmeHatasi = [&](int r) {
        return okunamadi(QStringLiteral(": ") + (r ? hataMetni(r) : QStringLiteral("çözme hatası")));
    };

    // Hands over every frame the decoder has ready; returns false when decoding must stop.
    auto kareleriAl = [&]() -> bool {
        while (true) {
            const int r = avcodec_receive_frame(kodcu, cozulen.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) throw cozmeHatasi(r);
            std::unique_ptr<AVFrame, decltype(&av_frame_unref)> birak(cozulen.get(), &av_frame_unref);
            if (!boyutUygun(cozulen->width, cozulen->height))
                throw okunamadi(QStringLiteral(": kare boyutu desteklenmiyor (%1x%2)")
                                    .arg(cozulen->width)
                                    .arg(cozulen->height));
            if (bilinenZaman && yeriTutmuyor(cozulen->best_effort_timestamp)) {
                basaDon = true;
                return false;
            }
            if (i == 0) {
                const AVColorSpace renk =
                    cozulen->colorspace != AVCOL_SPC_UNSPECIFIED ? cozulen->colorspace : par->color_space;
                bt601 = bt601Mi(renk);
            }
            if (ayar.gerekli && !ayar.gerekli(i)) {
                // Not looked at: only counted, as it would be when converted.
                if (!Donusturucu::cevrilebilir(cozulen.get())) {
                    if (i == 0) throw okunamadi(QStringLiteral(" (çıktı eklenemedi)"));
                    continue;
                }
                bilgi.w = cozulen->width;
                bilgi.h = cozulen->height;
                yeriniKaydet(cozulen.get());
                ++i;
                continue;
            }
            YuvKare kare;
            Hedef yer;
            if (ayar.hedef) yer = ayar.hedef(i, cozulen->width, cozulen->height);
            if (!donusturucu.hazirla(cozulen.get(), bt601, kare, ayar.hedef ? &yer : nullptr)) {
                if (i == 0) throw okunamadi(QStringLiteral(" (çıktı eklenemedi)"));
                continue; // a frame without usable planes is skipped, as is a sample without an image
            }
            bilgi.w = kare.w;
            bilgi.h = kare.h;
            yeriniKaydet(cozulen.get());
            sonVerilen = i;
            const bool devam = kareIsle(i, kare);
            ++i;
            if (!devam) return false;
        }
    };

    while (!dur) {
        const int r = av_read_frame(bicim, paket.get());
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            throw cozmeHatasi(r);
        }
        std::unique_ptr<AVPacket, decltype(&av_packet_unref)> birak(paket.get(), &av_packet_unref);
        if (paket->stream_index != iz->index) continue;
        if (atlama) {
            const int n = paket->pts == AV_NOPTS_VALUE ? -1 : siraNo(paket->pts);
            const bool atla = n >= 0 && !ayar.gerekli(n);
            if (atla) atlanan[std::size_t(n)] = true;
            kodcu->skip_frame = atla ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        }
        const int g = avcodec_send_packet(kodcu, paket.get());
        if (g < 0 && g != AVERROR(EAGAIN)) throw cozmeHatasi(g);
        if (!kareleriAl()) dur = true;
    }
    if (!dur) {
        const int g = avcodec_send_packet(kodcu, nullptr);
        if (g < 0 && g != AVERROR_EOF) throw cozmeHatasi(g);
        if (!kareleriAl()) dur = true;
    }
    if (konumBelirsiz) basaDon = true; // nothing reached at all
    if (atlama && !basaDon && !dur) {
        // Frames after the last one that came out: all passed over on purpose, or some went missing.
        for (std::size_t k = std::size_t(i); k < atlanan.size() && !basaDon; ++k)
            basaDon = !atlanan[k];
        if (!basaDon) bilgi.cozulmeyen += int(atlanan.size()) - i, i = int(atlanan.size());
    }
    if (basaDon) return {};

    if (i == 0) throw okunamadi(QStringLiteral(" (hiç kare çözülemedi)"));
    // A decoding from the first frame to the last, which recorded where the frames sit, keeps its opened
    // file for the clip's next decoding.
    if (ayar.cozmeBellegi && !ayar.bilinen && !dur && !bilgi.zamanlar.empty())
        ayar.cozmeBellegi->sakla(std::move(acik));
    bilgi.kare = i;
    bilgi.bt601 = bt601;
    bilgi.paketZamanlari = paketZamanlari && !bilgi.zamanlar.empty();
    return bilgi;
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
