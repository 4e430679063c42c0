#pragma once

#include <QObject>

class QMediaPlayer;
class QAudioOutput;

// The onboarding's sound: looping music and snow-walk ambience that fade together, and a button click.
// One shared instance for the whole run; in silent test mode nothing ever sounds.
class GirisSesi : public QObject {
    Q_OBJECT
public:
    static GirisSesi& ortak();

    void ayarla(bool acik);
    void tikla();

    bool caliyor() const { return caliyor_; }

private:
    GirisSesi();
    void yukle();

    bool yuklendi_ = false;
    bool caliyor_ = false;
    bool sessiz_ = false;
};
