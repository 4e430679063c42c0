#include "Platform/media/AudioPlayer.h"

#include "Platform/Background.h"
#include "Platform/MediaClock.h"
#include "Platform/media/AudioOutput.h"
#include "Platform/media/Ffmpeg.h"
#include "Platform/media/MediaFile.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Decoded sound: interleaved float samples.
struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    qint64 frames() const { return channels > 0 ? qint64(samples.size()) / channels : 0; }
};

// Sounds of the interface are short; this only keeps a broken or hostile file from exhausting memory.
constexpr double kMaxSeconds = 15 * 60;

float sampleAt(const AVFrame* f, int channel, int index, int channelCount) {
    const auto format = static_cast<AVSampleFormat>(f->format);
    const bool planar = ff().av_sample_fmt_is_planar(format);
    const uint8_t* base = planar ? f->extended_data[channel] : f->extended_data[0];
    const int at = planar ? index : index * channelCount + channel;
    switch (ff().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return (base[at] - 128) / 128.0f;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(base)[at] / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return float(reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return float(double(reinterpret_cast<const int64_t*>(base)[at]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(base)[at];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double*>(base)[at]);
    default:
        return 0;
    }
}

// The file's audio stream with its decoder; none when the decoder knows no sample rate or channels.
std::optional<MediaStream> openAudio(const QString& path) {
    std::optional<MediaStream> o = openMediaStream(path, MediaKind::audio);
    if (!o || o->decoder->sample_rate <= 0 || o->decoder->ch_layout.nb_channels <= 0) return std::nullopt;
    return o;
}

// What the file says of itself before decoding.
struct Probe {
    int rate = 0;
    int channels = 0;
    double duration = 0;
};

Probe probeOf(const MediaStream& o) {
    Probe p;
    p.rate = o.decoder->sample_rate;
    p.channels = std::min(2, o.decoder->ch_layout.nb_channels);
    const AVStream* st = o.format->streams[o.index];
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
        p.duration = double(st->duration) * av_q2d(st->time_base);
    else if (o.format->duration > 0 && o.format->duration != AV_NOPTS_VALUE)
        p.duration = double(o.format->duration) / AV_TIME_BASE;
    return p;
}

// Decodes the whole stream; no samples when nothing decodes.
Pcm decodeAll(MediaStream& o) {
    Pcm pcm;
    decodeMediaStream(o, [&pcm](AVFrame* frame) {
        const int sourceChannels = frame->ch_layout.nb_channels;
        if (sourceChannels <= 0 || frame->sample_rate <= 0) return true;
        if (pcm.rate == 0) {
            pcm.rate = frame->sample_rate;
            pcm.channels = std::min(2, sourceChannels);
        }
        // A stream that changes its layout midway keeps the first one's channel count.
        const std::size_t at = pcm.samples.size();
        pcm.samples.resize(at + std::size_t(frame->nb_samples) * std::size_t(pcm.channels));
        float* out = pcm.samples.data() + at;
        for (int c = 0; c < pcm.channels; ++c) {
            const int from = std::min(c, sourceChannels - 1);
            for (int i = 0; i < frame->nb_samples; ++i)
                out[std::size_t(i) * std::size_t(pcm.channels) + std::size_t(c)] =
                    sampleAt(frame, from, i, sourceChannels);
        }
        // A sound nobody will hear is not decoded to its end.
        return pcm.frames() <= qint64(kMaxSeconds * pcm.rate) && !quitting();
    });
    // Growing frame by frame leaves up to as much again unused; the sound is kept for the player's life.
    pcm.samples.shrink_to_fit();
    return pcm;
}

// Linear resampling and channel mapping, for an output that does not take the file's own format.
Pcm convert(const Pcm& in, int rate, int channels) {
    Pcm out;
    out.rate = rate;
    out.channels = channels;
    const qint64 n = std::max<qint64>(1, qint64(std::llround(double(in.frames()) * rate / in.rate)));
    out.samples.resize(std::size_t(n * channels));
    auto source = [&](qint64 i, int c) {
        i = std::clamp<qint64>(i, 0, in.frames() - 1);
        if (in.channels == 1) return in.samples[std::size_t(i)];
        if (channels == 1)
            return 0.5f * (in.samples[std::size_t(2 * i)] + in.samples[std::size_t(2 * i + 1)]);
        return in.samples[std::size_t(i * in.channels + std::min(c, in.channels - 1))];
    };
    for (qint64 i = 0; i < n; ++i) {
        const double at = double(i) * in.rate / rate;
        const qint64 a = qint64(at);
        const float f = float(at - double(a));
        for (int c = 0; c < channels; ++c)
            out.samples[std::size_t(i * channels + c)] = source(a, c) * (1 - f) + source(a + 1, c) * f;
    }
    return out;
}

// A volume gliding linearly from one value to another over a stretch of media time.
struct Fade {
    float from = 1, to = 1;
    double start = 0, length = 0;
    float at(double t) const {
        if (length <= 0 || t >= start + length) return to;
        if (t <= start) return from;
        return from + (to - from) * float((t - start) / length);
    }
};

// Shared between the player and the stream the sink pulls from. Main thread only.
struct State {
    Pcm pcm;             // empty until decoded
    bool ready = false;  // the samples have arrived
    double duration = 0; // from the file's header, then from the samples
    int rate = 0;        // frames per second of `position`
    qint64 position = 0; // frame within the current pass
    int loopsLeft = 0;   // -1 endless
    bool playing = false;
    Fade fade;
    double silentSince = 0; // without an output: when the position was last brought up to date
    AudioFormat format;     // of the output, when there is one

    // Moves the position on by `frames`, wrapping through the loops; false when the sound ran out.
    bool advance(qint64 frames) {
        const qint64 total = pcm.frames();
        position += frames;
        while (position >= total) {
            if (loopsLeft == 0 || total <= 0) {
                position = 0;
                return false;
            }
            if (loopsLeft > 0) --loopsLeft;
            position -= total;
        }
        return true;
    }
};

class Source final : public QIODevice {
public:
    explicit Source(State& s) : s_(s) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return s_.playing ? std::numeric_limits<int>::max() / 2 + QIODevice::bytesAvailable() : 0;
    }

protected:
    qint64 readData(char* data, qint64 maxlen) override {
        const int bytesPerSample = s_.format.bytesPerSample();
        const int channels = s_.format.channels;
        if (!s_.playing || bytesPerSample <= 0 || channels <= 0) return 0;
        const qint64 frameBytes = qint64(bytesPerSample) * channels;
        const qint64 want = maxlen / frameBytes;
        if (!s_.ready) {
            // Still decoding: silence keeps the output running until the samples arrive.
            std::fill(data, data + want * frameBytes,
                      s_.format.sample == AudioFormat::Sample::uint8 ? char(0x80) : 0);
            return want * frameBytes;
        }
        const double now = mediaTime();
        const float v0 = s_.fade.at(now), v1 = s_.fade.at(now + double(want) / s_.rate);
        qint64 written = 0;
        for (; written < want; ++written) {
            if (s_.position >= s_.pcm.frames() && !s_.advance(0)) {
                s_.playing = false;
                break;
            }
            const float v = want > 1 ? v0 + (v1 - v0) * float(written) / float(want - 1) : v1;
            for (int c = 0; c < channels; ++c) {
                const float x =
                    std::clamp(s_.pcm.samples[std::size_t(s_.position * channels + c)] * v, -1.0f, 1.0f);
                char* out = data + written * frameBytes + qint64(c) * bytesPerSample;
                switch (s_.format.sample) {
                case AudioFormat::Sample::uint8:
                    *reinterpret_cast<uint8_t*>(out) = uint8_t(std::lround(x * 127) + 128);
                    break;
                case AudioFormat::Sample::int16:
                    *reinterpret_cast<int16_t*>(out) = int16_t(std::lround(x * 32767));
                    break;
                case AudioFormat::Sample::int32:
                    *reinterpret_cast<int32_t*>(out) = int32_t(std::llround(x * 2147483647.0));
                    break;
                case AudioFormat::Sample::float32:
                    *reinterpret_cast<float*>(out) = x;
                    break;
                }
            }
            ++s_.position;
        }
        return written * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    State& s_;
};

class PcmPlayer final : public AudioPlayer {
public:
    explicit PcmPlayer(const Probe& probe) : s_(std::make_shared<State>()), source_(*s_) {
        s_->duration = probe.duration;
        s_->rate = probe.rate;
        const std::optional<AudioFormat> f = defaultAudioFormat(probe.rate, probe.channels);
        if (!f) return;
        s_->format = *f;
        s_->rate = f->rate;
        hasDevice_ = true;
    }

    ~PcmPlayer() override {
        if (sink_) sink_->stop();
    }

    // The output's frame rate and channel count, or none to keep the file's own.
    std::optional<std::pair<int, int>> outputLayout() const {
        if (!hasDevice_) return std::nullopt;
        return std::pair{s_->format.rate, s_->format.channels};
    }

    std::weak_ptr<State> state() const { return s_; }

    // Takes the decoded samples (already in the output's layout when there is an output).
    static void accept(State& s, Pcm pcm) {
        if (pcm.frames() == 0) return; // nothing decoded: the player stays silent
        if (s.rate > 0 && pcm.rate != s.rate) s.position = qint64(double(s.position) * pcm.rate / s.rate);
        s.rate = pcm.rate;
        s.pcm = std::move(pcm);
        s.position = std::min(s.position, s.pcm.frames() - 1);
        s.ready = true;
        s.silentSince = mediaTime();
        s.duration = double(s.pcm.frames()) / s.rate;
    }

    double duration() const override { return s_->duration; }
    void setNumberOfLoops(int loops) override { s_->loopsLeft = loops < 0 ? -1 : loops; }

    void prepareToPlay() override {
        if (hasDevice_ && !sink_) {
            sink_ = openAudioOutput(s_->format);
            source_.open(QIODevice::ReadOnly);
        }
    }

    void play() override {
        catchUp();
        if (s_->playing) return;
        s_->playing = true;
        s_->silentSince = mediaTime();
        prepareToPlay();
        if (!sink_) return;
        if (!source_.isOpen()) source_.open(QIODevice::ReadOnly);
        sink_->start(&source_);
    }

    void pause() override {
        catchUp();
        if (!s_->playing) return;
        s_->playing = false;
        if (sink_) sink_->suspend();
    }

    bool isPlaying() const override {
        catchUp();
        return s_->playing;
    }

    double currentTime() const override {
        catchUp();
        return s_->rate > 0 ? double(s_->position) / s_->rate : 0;
    }

    void setCurrentTime(double seconds) override {
        catchUp();
        const double t = std::isfinite(seconds) ? std::clamp(seconds, 0.0, s_->duration) : 0.0;
        s_->position = qint64(t * s_->rate);
        if (s_->ready) s_->position = std::min(s_->position, std::max<qint64>(0, s_->pcm.frames() - 1));
    }

    float volume() const override { return s_->fade.at(mediaTime()); }

    void setVolume(float target, double fadeSeconds) override {
        const double now = mediaTime();
        target = std::isfinite(target) ? std::clamp(target, 0.0f, 1.0f) : 0.0f;
        s_->fade = Fade{s_->fade.at(now), target, now,
                        std::isfinite(fadeSeconds) ? std::max(0.0, fadeSeconds) : 0.0};
    }

    bool hasOutput() const override { return hasDevice_; }

private:
    // Without an output nothing pulls the samples: the position moves with the clock instead (once the
    // samples are there).
    void catchUp() const {
        if (sink_ || !s_->playing) return;
        const double now = mediaTime();
        if (!s_->ready) {
            s_->silentSince = now;
            return;
        }
        const qint64 frames = qint64((now - s_->silentSince) * s_->rate);
        if (frames <= 0) return;
        s_->silentSince += double(frames) / s_->rate;
        if (!s_->advance(frames)) s_->playing = false;
    }

    std::shared_ptr<State> s_;
    bool hasDevice_ = false; // the default device was there when the player was made
    std::unique_ptr<AudioOutput> sink_;
    mutable Source source_;
};

// Decodes off the main thread, so that opening a long sound never stalls the interface; the samples are
// handed to the player on the main thread, unless it is gone by then.
void decodeInBackground(MediaStream opened, PcmPlayer& player) {
    auto work = std::make_shared<MediaStream>(std::move(opened));
    const std::optional<std::pair<int, int>> layout = player.outputLayout();
    std::weak_ptr<State> state = player.state();
    auto decode = [work, layout] {
        Pcm pcm = decodeAll(*work);
        if (pcm.frames() > 0 && layout && (pcm.rate != layout->first || pcm.channels != layout->second))
            pcm = convert(pcm, layout->first, layout->second);
        return pcm;
    };
    platform::runInBackground(decode, [state](Pcm pcm) {
        // The state lives exactly as long as its player.
        if (auto s = state.lock()) PcmPlayer::accept(*s, std::move(pcm));
    });
}

} // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::open(const QString& path) {
    std::optional<MediaStream> opened = openAudio(path);
    if (!opened) return nullptr;
    auto player = std::make_unique<PcmPlayer>(probeOf(*opened));
    decodeInBackground(std::move(*opened), *player);
    return player;
}

} // namespace platform
