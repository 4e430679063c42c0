#pragma once

#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace platform {

// The sound card side of AudioPlayer: the default output device, through Qt Multimedia. Qt Multimedia (with
// the sound server's client libraries it brings) lives in a module of its own that the program opens the
// first time it plays a sound, not at every launch; without the module the program is as without a device.

// The sample layout an output takes: interleaved frames of `channels` samples.
struct AudioFormat {
    enum class Sample { uint8, int16, int32, float32 };
    int rate = 0;
    int channels = 0;
    Sample sample = Sample::int16;
    int bytesPerSample() const;
};

// One stream to the default device, pulled from a source the caller keeps open.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts pulling from `source`, from where it is; a suspended output resumes instead.
    virtual void start(QIODevice* source) = 0;
    virtual void suspend() = 0;
    virtual void stop() = 0;
};

// The default device's format for a sound of that rate and channel count (its own when it takes neither);
// none without a device.
std::optional<AudioFormat> defaultAudioFormat(int rate, int channels);
// An output in that format on the default device; null without a device.
std::unique_ptr<AudioOutput> openAudioOutput(const AudioFormat& format);

// What the module gives: plain functions, so that the module and the program share no state.
struct AudioOutputModule {
    std::optional<AudioFormat> (*defaultFormat)(int rate, int channels);
    AudioOutput* (*open)(const AudioFormat& format);
};

} // namespace platform

// The one symbol of the module.
extern "C" const platform::AudioOutputModule* tamselAudioOutputModule();
