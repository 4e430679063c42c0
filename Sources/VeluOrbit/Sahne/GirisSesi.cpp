#include "GirisSesi.h"

#include "GirisVarliklari.h"
#include "Platform/system/Environment.h"
#include "Platform/system/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <utility>

GirisSesi* GirisSesi::tek_ = nullptr;

GirisSesi& GirisSesi::ortak() {
    if (!tek_) tek_ = new GirisSesi;
    return *tek_;
}

void GirisSesi::birak(std::function<void()> sonra) {
    GirisSesi* eski = std::exchange(tek_, nullptr);
    if (!eski) {
        if (sonra) sonra();
        return;
    }
    if (eski->caliyor_) eski->ayarla(false);
    // Past the fade-out and the pause after it; the application, not the object deleted, is the context.
    QTimer::singleShot(700, QCoreApplication::instance(), [eski, sonra = std::move(sonra)] {
        delete eski;
        if (sonra) sonra();
    });
}

GirisSesi::OyuncuUretici& GirisSesi::uretici() {
    static OyuncuUretici u = [](const QString& yol) { return platform::AudioPlayer::open(yol); };
    return u;
}

GirisSesi::GirisSesi() : sessiz_(platform::envValue("VELU_GIRIS_TEST") == QStringLiteral("sessiz")) {}

GirisSesi::~GirisSesi() = default;

std::unique_ptr<platform::AudioPlayer> GirisSesi::oyuncu(const QString& ad, int donguler, float ses) const {
    const std::optional<QString> kok = GirisVarliklari::kok();
    if (!kok) return nullptr;
    std::unique_ptr<platform::AudioPlayer> p = uretici()(QDir(*kok).filePath(ad));
    if (!p) return nullptr; // the file is missing or is not audio: no player, no message
    p->setNumberOfLoops(donguler);
    p->setVolume(ses);
    p->prepareToPlay();
    return p;
}

void GirisSesi::yukle() {
    if (yuklendi_) return;
    yuklendi_ = true;
    muzik_ = oyuncu(QStringLiteral("muzik.m4a"), -1, 0);
    ortam_ = oyuncu(QStringLiteral("kar-yuruyus.m4a"), -1, 0);
    for (int i = 0; i < 3; ++i)
        if (auto t = oyuncu(QStringLiteral("tik.caf"), 0, tikSesi_)) tiklar_.push_back(std::move(t));
    auto uzunluk = [](const std::unique_ptr<platform::AudioPlayer>& p) { return p ? p->duration() : 0.0; };
    platform::logLine(QStringLiteral("[ses] müzik %1 sn · karda yürüyüş %2 sn · düğme sesi %3 sn%4")
                          .arg(QString::number(uzunluk(muzik_), 'f', 0),
                               QString::number(uzunluk(ortam_), 'f', 0),
                               QString::number(tiklar_.empty() ? 0.0 : tiklar_.front()->duration(), 'f', 2),
                               sessiz_ ? QStringLiteral(" · sessiz kip, çalınmaz") : QString()));
}

void GirisSesi::ayarla(bool acik) {
    yukle();
    if (acik == caliyor_) return;
    caliyor_ = acik;
    platform::logLine(acik ? QStringLiteral("[ses] açık") : QStringLiteral("[ses] kapalı"));
    if (sessiz_) return;
    if (acik) {
        // A fresh or paused player sits at volume 0 and fades in from silence; one still fading out
        // after a quick off-on switch fades back up from where it is.
        for (auto [p, hedef] : {std::pair{muzik_.get(), muzikSesi_}, std::pair{ortam_.get(), ortamSesi_}}) {
            if (!p) continue;
            if (!p->isPlaying()) p->play();
            p->setVolume(hedef, 1.2);
        }
        return;
    }
    for (platform::AudioPlayer* p : {muzik_.get(), ortam_.get()})
        if (p) p->setVolume(0, 0.5);
    // The timer's context makes the step a no-op once the shared object is gone.
    QTimer::singleShot(600, this, [this] {
        if (caliyor_) return;
        if (muzik_) muzik_->pause();
        if (ortam_) ortam_->pause();
    });
}

void GirisSesi::tikla() {
    if (!caliyor_ || sessiz_ || tiklar_.empty()) return;
    platform::AudioPlayer* p = tiklar_[std::size_t(sira_) % tiklar_.size()].get();
    ++sira_;
    p->setCurrentTime(0);
    p->setVolume(tikSesi_);
    p->play();
}
