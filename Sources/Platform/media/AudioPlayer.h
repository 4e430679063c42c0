#pragma once

#include <QString>
#include <memory>

namespace platform {

// A player of one sound file, decoded to PCM up front with FFmpeg (any format it reads: AAC in MPEG-4,
// PCM in CAF or WAV, ...) and played through the default audio output. Without an audio output the player
// still exists and keeps its state and position by the clock, but is silent. Main thread only.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // A player of the local file at `path`; null when it cannot be decoded as audio.
    static std::unique_ptr<AudioPlayer> open(const QString& path);

    // Length of one pass in seconds.
    virtual double duration() const = 0;
    // -1: loop without end; 0: play once; n: n more passes after the first.
    virtual void setNumberOfLoops(int loops) = 0;
    // Opens the output ahead of the first play (optional).
    virtual void prepareToPlay() = 0;
    // Starts, or resumes where it was paused.
    virtual void play() = 0;
    // Stops and keeps the position.
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // Position in seconds within the current pass.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // Volume 0..1, as heard now (part way through a fade).
    virtual float volume() const = 0;
    // Changes the volume to `target`, gliding linearly over `fadeSeconds` (0: at once).
    virtual void setVolume(float target, double fadeSeconds = 0) = 0;
    // True when a device plays the sound; false for a silent player.
    virtual bool hasOutput() const = 0;
};

} // namespace platform
