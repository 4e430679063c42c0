// The module that plays sounds through Qt Multimedia (see Platform/media/AudioOutput.h). It is built apart
// from the program and links Qt Multimedia, which the program itself does not.
#include "Platform/media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace {

using platform::AudioFormat;

// The four known formats map one to one. The return after the switch answers a value outside them
// with Int16.
QAudioFormat::SampleFormat toQt(AudioFormat::Sample s) {
    switch (s) {
    case AudioFormat::Sample::uint8:
        return QAudioFormat::UInt8;
    case AudioFormat::Sample::int16:
        return QAudioFormat::Int16;
    case AudioFormat::Sample::int32:
        return QAudioFormat::Int32;
    case AudioFormat::Sample::float32:
        return QAudioFormat::Float;
    }
    return QAudioFormat::Int16;
}

// Goes the other way from toQt. A format without a counterpart, Unknown included, comes out as
// int16, so the result names a real sample type.
AudioFormat fromQt(const QAudioFormat& f) {
    AudioFormat out;
    out.rate = f.sampleRate();
    out.channels = f.channelCount();
    switch (f.sampleFormat()) {
    case QAudioFormat::UInt8:
        out.sample = AudioFormat::Sample::uint8;
        break;
    case QAudioFormat::Int32:
        out.sample = AudioFormat::Sample::int32;
        break;
    case QAudioFormat::Float:
        out.sample = AudioFormat::Sample::float32;
        break;
    default:
        out.sample = AudioFormat::Sample::int16;
        break;
    }
    return out;
}

QAudioFormat toQt(const AudioFormat& f) {
    QAudioFormat out;
    out.setSampleRate(f.rate);
    out.setChannelCount(f.channels);
    out.setSampleFormat(toQt(f.sample));
    return out;
}

// Owns the sink but not the source it pulls from, which must therefore stay alive until stop or
// destruction.
class QtAudioOutput final : public platform::AudioOutput {
public:
    QtAudioOutput(const QAudioDevice& device, const AudioFormat& format) : sink_(device, toQt(format)) {}
    ~QtAudioOutput() override { sink_.stop(); }

    void start(QIODevice* source) override {
        // A suspended sink carries on with the device it was started with, so `source` is ignored
        // here.
        if (sink_.state() == QAudio::SuspendedState) {
            sink_.resume();
            return;
        }
        // Stopped, or idle after a one-shot ran out: start pulling again.
        sink_.stop();
        sink_.start(source);
    }
    void suspend() override { sink_.suspend(); }
    void stop() override { sink_.stop(); }

private:
    QAudioSink sink_;
};

// Prefers 16-bit samples at the wanted rate and channel count, and falls back to the device's own
// format. If 44100 Hz mono is refused by a device preferring 48000 Hz, 8 channels, float, the
// answer is 48000 Hz, 2 channels, float32. The caller has to produce sound in the returned format,
// not the requested one.
std::optional<AudioFormat> defaultFormat(int rate, int channels) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return std::nullopt;
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(f)) {
        f = device.preferredFormat();
        // A device that names no usable rate or channel count is treated like a missing one.
        if (f.sampleRate() <= 0 || f.channelCount() <= 0) return std::nullopt;
        f.setChannelCount(std::min(2, f.channelCount()));
        if (f.sampleFormat() == QAudioFormat::Unknown) f.setSampleFormat(QAudioFormat::Int16);
    }
    return fromQt(f);
}

// Looks the default device up afresh and does not test the format again, so `format` should come
// from defaultFormat. Null when there is no output device.
platform::AudioOutput* open(const AudioFormat& format) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return new QtAudioOutput(device, format);
}

} // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by name once the module is
// loaded. The table is static, so the pointer stays good while the module is loaded.
extern "C" Q_DECL_EXPORT const platform::AudioOutputModule* tamselAudioOutputModule() {
    static const platform::AudioOutputModule module{&defaultFormat, &open};
    return &module;
}
