#pragma once

#include "Platform/media/AudioPlayer.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// The onboarding's sound: looping music and snow-walk ambience that fade together, and a button click.
// One shared instance for the whole run; in silent test mode nothing ever sounds.
class GirisSesi : public QObject {
    Q_OBJECT
public:
    static GirisSesi& ortak();
    // The onboarding is over for good: the shared players go, with the decoded sound they hold, once a sound
    // still playing has faded out; then `sonra` runs. A later `ortak()` starts afresh.
    static void birak(std::function<void()> sonra = {});

    void ayarla(bool acik);
    void tikla();

    bool caliyor() const { return caliyor_; }

private:
    friend class GirisSesiTestErisimi;
    using OyuncuUretici = std::function<std::unique_ptr<platform::AudioPlayer>(const QString& yol)>;

    GirisSesi();
    ~GirisSesi() override;
    void yukle();
    // A player of the asset folder's file `ad`, or none.
    std::unique_ptr<platform::AudioPlayer> oyuncu(const QString& ad, int donguler, float ses) const;

    static GirisSesi* tek_;
    static OyuncuUretici& uretici();

    const float muzikSesi_ = 0.17f;
    const float ortamSesi_ = 0.46f;
    const float tikSesi_ = 0.34f;
    std::unique_ptr<platform::AudioPlayer> muzik_;
    std::unique_ptr<platform::AudioPlayer> ortam_;
    std::vector<std::unique_ptr<platform::AudioPlayer>> tiklar_;
    int sira_ = 0;
    bool yuklendi_ = false;
    bool caliyor_ = false;
    bool sessiz_ = false;
};
