/*
 * Offers mediastreamer2 one mono 16-bit sound card, whose capture and playback filters work with a
 * real device, WAV files or silence. Each filter's preprocess picks the source and, for a device,
 * starts a thread that opens it; process then runs on the ticker and trades frames with that
 * thread through a bounded queue, and postprocess joins the thread. File input and silence need no
 * thread: the ticker's clock paces them. The capture path and the recording are shared by all
 * filters under one mutex, and the start times are atomics.
 */
#include "sip/stack/pjmedia/VoxlinSndCard.h"

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/mssndcard.h>
#include <mediastreamer2/msticker.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-audiodev/SoundDevice.h"
#include "sip/stack/pjmedia-audiodev/SoundSource.h"
#include "sip/stack/pjmedia/media_library.h"
#include "sip/stack/pjmedia/sound_port.h"
#include "sip/stack/pjmedia/wav_file.h"

namespace {

constexpr const char *kVoxlinSndCardSender = "voxlin_snd.c";
// Frames held between a device thread and the ticker; older ones are dropped past this, so a
// stalled side costs at most this much delay.
constexpr std::size_t kQueuedFrames = 10;
// The device thread is still opening the device: nothing is captured yet.
constexpr int kOpening = -1;

// Guards g_captureFile and g_sink, which the setters may change while the ticker runs.
std::mutex g_sndCardMutex;
std::string g_captureFile;
WavWriter g_sink;
// Steady-clock time of the first tick that had file samples to deliver; 0 until then. It survives
// a stream restart and goes back to 0 only when a capture file is set.
std::atomic<std::int64_t> g_captureStartNs { 0 };
std::atomic<std::int64_t> g_recordStartNs { 0 };

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Copies the path under the lock and reads the file outside it, so that disk work does not hold up
// writer_process, which takes the same lock. No path, an unreadable file and a file without
// samples all give an empty vector, which reader_process turns into zeros.
std::vector<std::int16_t> loadMicrophone(int rate)
{
    std::string path;
    {
        std::lock_guard guard(g_sndCardMutex);
        path = g_captureFile;
    }
    WavData wav;
    if (path.empty() || !wav_read(path, &wav) || wav.samples.empty())
        return {};
    if (wav.rate == rate)
        return std::move(wav.samples);
    return wav_resample_linear(wav, rate);
}

// Frames handed between a device thread and the ticker's thread, bounded.
class FrameQueue
{
public:
    // A full queue loses its oldest frame, not the new one: the eleventh push without a pop
    // discards the first frame.
    void push(std::vector<std::int16_t> frame)
    {
        std::lock_guard guard(m_mutex);
        if (m_frames.size() == kQueuedFrames)
            m_frames.pop_front();
        m_frames.push_back(std::move(frame));
    }
    // Returns at once with false when there is nothing, leaving the caller's frame as it was;
    // neither the ticker nor the playback loop waits here.
    bool pop(std::vector<std::int16_t> *frame)
    {
        std::lock_guard guard(m_mutex);
        if (m_frames.empty())
            return false;
        *frame = std::move(m_frames.front());
        m_frames.pop_front();
        return true;
    }
    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_frames.clear();
    }

private:
    std::mutex m_mutex;
    std::deque<std::vector<std::int16_t>> m_frames;
};

// A reader or writer's device side: the thread that opens the device and moves frames through it.
struct DeviceSide
{
    // A SoundSource value or kOpening. The device thread writes it and the ticker reads it on each
    // pass to decide where frames come from or go.
    std::atomic<int> mode { int(SoundSource::Silence) };
    std::atomic<bool> stop { false };
    std::thread thread;
    FrameQueue queue;

    bool usesDevice() const { return mode.load() == int(SoundSource::Device); }
    // Both flags are set before the thread exists, since the thread writes mode itself: set
    // afterwards, kOpening could overwrite its result and the reader would stay quiet for good. An
    // earlier thread must have been joined by finish(), because assigning over a joinable
    // std::thread ends the process.
    void start(SoundDir dir, int rate, int frame)
    {
        stop = false;
        mode = kOpening;
        thread = std::thread([this, dir, rate, frame] { run(dir, rate, frame); });
    }
    // Waits for the device call in progress, as stop is only looked at between calls. Without a
    // thread (file or silence) only the queue is emptied. Clearing comes after the join, so no
    // late frame is left for the next start.
    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        queue.clear();
    }

private:
    // Opening happens on this thread, so a slow device does not stall the ticker; the outcome
    // reaches the filters through mode alone.
    void run(SoundDir dir, int rate, int frame)
    {
        SoundSourceChoice choice = sound_source_open(dir, false, rate, frame, sound_source_opener());
        if (!choice.device) {
            mode = int(SoundSource::Silence);
            return;
        }
        mode = int(SoundSource::Device);
        const bool ok
            = dir == SoundDir::Capture ? capture(*choice.device, frame) : play(*choice.device, frame);
        if (!ok) {
            pj_log(3, kVoxlinSndCardSender, "Sound device lost, %s",
                dir == SoundDir::Capture ? "capturing silence" : "dropping playback");
            // From here reader_process paces silence itself. Its clock starts at its first such
            // tick, so the time spent on the device is not made up for in a burst.
            mode = int(SoundSource::Silence);
        }
    }
    bool capture(PcmDevice &device, int frame)
    {
        std::vector<std::int16_t> buffer(std::size_t(frame), 0);
        int filled = 0;
        while (!stop) {
            // A read may bring less than a frame: with a frame of 320, reads of 200 and 120
            // samples make one push. A part frame left at stop is dropped.
            const int n = device.read(buffer.data() + filled, frame - filled);
            if (n < 0)
                return false;
            filled += n;
            if (filled == frame) {
                queue.push(buffer);
                filled = 0;
            }
        }
        return true;
    }
    bool play(PcmDevice &device, int frame)
    {
        std::vector<std::int16_t> buffer;
        while (!stop) {
            // Silence keeps the device running while the call has nothing to play.
            if (!queue.pop(&buffer))
                buffer.assign(std::size_t(frame), 0);
            // A write may take only part of the buffer, so the rest is offered again from done.
            // Checking stop here too lets finish() get through in the middle of a frame.
            for (std::size_t done = 0; done < buffer.size() && !stop;) {
                const int n = device.write(buffer.data() + done, int(buffer.size() - done));
                if (n < 0)
                    return false;
                done += std::size_t(n);
            }
        }
        return true;
    }
};

struct ReaderState
{
    int rate = kSndClockRate;
    std::unique_ptr<SoundDeviceStream> stream;
    std::unique_ptr<SoundPort> port;
    std::vector<std::int16_t> mic;
    std::size_t micPos = 0;
    std::uint64_t t0 = 0;
    // Samples accounted for since t0, including those skipped while the stream was not running.
    std::uint64_t produced = 0;
    bool started = false;
    DeviceSide device;
};

void reader_init(MSFilter *f)
{
    f->data = new ReaderState();
}

void reader_uninit(MSFilter *f)
{
    delete static_cast<ReaderState *>(f->data);
}

void reader_preprocess(MSFilter *f)
{
    auto *s = static_cast<ReaderState *>(f->data);
    s->stream = std::make_unique<SoundDeviceStream>(SoundDir::Capture);
    s->stream->start();
    s->port = std::make_unique<SoundPort>(s->rate, s->rate * kSndFrameMs / 1000);
    s->mic = loadMicrophone(s->rate);
    s->micPos = 0;
    s->started = false;
    s->produced = 0;
    bool fileSet = false;
    {
        std::lock_guard guard(g_sndCardMutex);
        fileSet = !g_captureFile.empty();
    }
    // The choice holds until the next preprocess, except that a device that fails falls back to
    // silence. File and silence share one path in reader_process and differ only in whether mic
    // has samples.
    if (sound_source_planned(fileSet) == SoundSource::Device)
        s->device.start(SoundDir::Capture, s->rate, s->port->samplesPerFrame());
    else
        s->device.mode = int(sound_source_planned(fileSet));
}

// Joins the device thread, which works inside this state, before reader_uninit can delete it.
void reader_postprocess(MSFilter *f)
{
    auto *s = static_cast<ReaderState *>(f->data);
    s->device.finish();
    s->port.reset();
    s->stream.reset();
}

// Frames the device thread captured, through the same sound port as the file and silence.
void reader_process_device(MSFilter *f, ReaderState *s)
{
    std::vector<std::int16_t> frame;
    // The device keeps its own clock, so one tick may find no frame and the next several; all that
    // wait are sent on.
    while (s->device.queue.pop(&frame)) {
        // An interrupted or stopped device delivers nothing.
        if (!s->stream->isRunning())
            continue;
        mblk_t *m = media().allocb(frame.size() * 2, 0);
        auto *pcm = reinterpret_cast<std::int16_t *>(m->b_wptr);
        std::copy(frame.begin(), frame.end(), pcm);
        // The port gets the samples before the block is queued, because after queuePut the block
        // belongs to the next filter.
        s->port->onCapture(pcm, frame.size());
        m->b_wptr += frame.size() * 2;
        media().queuePut(f->outputs[0], m);
    }
}

void reader_process(MSFilter *f)
{
    auto *s = static_cast<ReaderState *>(f->data);
    const int mode = s->device.mode.load();
    if (mode == int(SoundSource::Device))
        return reader_process_device(f, s);
    if (mode == kOpening)
        return;
    if (!s->started) {
        s->started = true;
        s->t0 = f->ticker->time;
        if (!s->mic.empty() && g_captureStartNs.load() == 0)
            g_captureStartNs = monotonicNs();
    }
    const int frame = s->port->samplesPerFrame();
    // Samples that should exist by the end of this tick. For instance, at 16000 Hz with a 20 ms
    // tick, the first tick gives (0 + 20) * 16000 / 1000 = 320 and the next 640, one 320-sample
    // frame each. With a 10 ms tick the first gives 160, so that frame waits for the second tick.
    const std::uint64_t due = (f->ticker->time - s->t0 + f->ticker->interval) * std::uint64_t(s->rate) / 1000;
    while (s->produced + std::uint64_t(frame) <= due) {
        // Counted before the running check, so an interruption leaves no backlog to send at once
        // afterwards. The file position stays put meanwhile, and the file goes on where it paused.
        s->produced += std::uint64_t(frame);
        // An interrupted or stopped device delivers nothing, as a real one would.
        if (!s->stream->isRunning())
            continue;
        mblk_t *m = media().allocb(std::size_t(frame) * 2, 0);
        auto *pcm = reinterpret_cast<std::int16_t *>(m->b_wptr);
        for (int i = 0; i < frame; ++i) {
            pcm[i] = s->mic.empty() ? 0 : s->mic[s->micPos];
            // The file repeats from its first sample once it runs out.
            if (!s->mic.empty() && ++s->micPos == s->mic.size())
                s->micPos = 0;
        }
        s->port->onCapture(pcm, std::size_t(frame));
        m->b_wptr += frame * 2;
        media().queuePut(f->outputs[0], m);
    }
}

struct WriterState
{
    int rate = kSndClockRate;
    std::unique_ptr<SoundDeviceStream> stream;
    DeviceSide device;
};

void writer_init(MSFilter *f)
{
    f->data = new WriterState();
}

void writer_uninit(MSFilter *f)
{
    delete static_cast<WriterState *>(f->data);
}

// An open recording counts as the file here. writer_process looks at the recording again for each
// block, so one opened later is written too, even beside a playing device.
void writer_preprocess(MSFilter *f)
{
    auto *s = static_cast<WriterState *>(f->data);
    s->stream = std::make_unique<SoundDeviceStream>(SoundDir::Playback);
    s->stream->start();
    bool fileSet = false;
    {
        std::lock_guard guard(g_sndCardMutex);
        fileSet = g_sink.isOpen();
    }
    if (sound_source_planned(fileSet) == SoundSource::Device)
        s->device.start(SoundDir::Playback, s->rate, s->rate * kSndFrameMs / 1000);
    else
        s->device.mode = int(sound_source_planned(fileSet));
}

void writer_postprocess(MSFilter *f)
{
    auto *s = static_cast<WriterState *>(f->data);
    s->device.finish();
    s->stream.reset();
}

void writer_process(MSFilter *f)
{
    auto *s = static_cast<WriterState *>(f->data);
    // Each message is taken and freed even when the stream is not running; otherwise the input
    // would pile up and play late.
    while (mblk_t *m = media().queueGet(f->inputs[0])) {
        if (s->stream && s->stream->isRunning()) {
            // Held over the whole message, so the recording cannot be closed or swapped between
            // isOpen and write.
            std::lock_guard guard(g_sndCardMutex);
            for (mblk_t *b = m; b; b = b->b_cont) {
                // A message may be a chain of blocks, each counted in bytes: 640 bytes are 320
                // samples.
                const std::size_t count = std::size_t(b->b_wptr - b->b_rptr) / 2;
                const auto *pcm = reinterpret_cast<const std::int16_t *>(b->b_rptr);
                if (g_sink.isOpen()) {
                    if (count > 0 && g_recordStartNs.load() == 0)
                        g_recordStartNs = monotonicNs();
                    g_sink.write(pcm, count);
                }
                // Nothing is queued while the device is still opening, so playback does not begin
                // with old sound.
                if (s->device.usesDevice())
                    s->device.queue.push(std::vector<std::int16_t>(pcm, pcm + count));
                if (SoundPort *port = SoundPort::current())
                    port->onPlayback(count);
            }
        }
        media().freemsg(m);
    }
}

int set_rate(MSFilter *f, void *arg)
{
    const int rate = *static_cast<int *>(arg);
    // The device runs at the stack's sound clock rate; streams at other rates get a resampler.
    if (rate != kSndClockRate)
        return -1;
    // Both filters share these methods; the one without inputs is the reader, and that decides
    // which state type data points to.
    if (f->desc->ninputs == 0)
        static_cast<ReaderState *>(f->data)->rate = rate;
    else
        static_cast<WriterState *>(f->data)->rate = rate;
    return 0;
}

int get_rate(MSFilter *f, void *arg)
{
    *static_cast<int *>(arg) = f->desc->ninputs == 0 ? static_cast<ReaderState *>(f->data)->rate
                                                     : static_cast<WriterState *>(f->data)->rate;
    return 0;
}

int set_channels(MSFilter *, void *arg)
{
    return *static_cast<int *>(arg) == 1 ? 0 : -1;
}

int get_channels(MSFilter *, void *arg)
{
    *static_cast<int *>(arg) = 1;
    return 0;
}

MSFilterMethod g_methods[] = {
    { MS_FILTER_SET_SAMPLE_RATE, set_rate },
    { MS_FILTER_GET_SAMPLE_RATE, get_rate },
    { MS_FILTER_SET_NCHANNELS, set_channels },
    { MS_FILTER_GET_NCHANNELS, get_channels },
    { 0, nullptr },
};

MSFilterDesc g_readerDesc = { MS_FILTER_PLUGIN_ID, "VoxlinSoundRead",
    "sound device capture with the sound port", MS_FILTER_OTHER, nullptr, 0, 1, reader_init,
    reader_preprocess, reader_process, reader_postprocess, reader_uninit, g_methods, 0 };
MSFilterDesc g_writerDesc
    = { MS_FILTER_PLUGIN_ID, "VoxlinSoundWrite", "sound device playback", MS_FILTER_OTHER, nullptr, 1, 0,
          writer_init, writer_preprocess, writer_process, writer_postprocess, writer_uninit, g_methods, 0 };

MSFilter *create_reader(MSSndCard *card)
{
    return media().ms_factory_create_filter_from_desc(media().ms_snd_card_get_factory(card), &g_readerDesc);
}

MSFilter *create_writer(MSSndCard *card)
{
    return media().ms_factory_create_filter_from_desc(media().ms_snd_card_get_factory(card), &g_writerDesc);
}

MSSndCardDesc g_cardDesc
    = { "Voxlin", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, create_reader, create_writer,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };

} // namespace

MSSndCard *voxlin_snd_card_register(MSFactory *factory)
{
    MSSndCardManager *manager = media().ms_factory_get_snd_card_manager(factory);
    MSSndCard *card = media().ms_snd_card_new(&g_cardDesc);
    // The library frees the name together with the card, so it has to come from the library's own
    // allocator.
    card->name = media().ortp_strdup("VoxlinSound");
    card->capabilities = MS_SND_CARD_CAP_CAPTURE | MS_SND_CARD_CAP_PLAYBACK;
    card->device_type = MS_SND_CARD_DEVICE_TYPE_MICROPHONE;
    media().ms_snd_card_manager_add_card(manager, card);
    return card;
}

// A capture filter loads the file in its preprocess, so a running one keeps its old samples until
// the stream restarts.
void voxlin_snd_card_set_capture_file(const std::string &path)
{
    std::lock_guard guard(g_sndCardMutex);
    g_captureFile = path;
    g_captureStartNs = 0;
}

// Ends the current recording before opening the next, under the lock that writer_process takes. An
// empty path only ends it and returns true; false means the new file could not be opened.
bool voxlin_snd_card_set_playback_file(const std::string &path)
{
    std::lock_guard guard(g_sndCardMutex);
    g_sink.close();
    g_recordStartNs = 0;
    return path.empty() || g_sink.open(path, kSndClockRate);
}

// Both times come from the same clock, so their difference is the offset between the two files:
// 5000000000 and 5040000000 are 40 ms apart. A 0 means that side has not begun, and no difference
// should be taken.
VoxlinSndCardTiming voxlin_snd_card_timing()
{
    return { g_captureStartNs.load(), g_recordStartNs.load() };
}
