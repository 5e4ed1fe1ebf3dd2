// End-to-end call audio: two user agents (voxlin-sip-peer processes) call each other through the
// service's SIP front on loopback, each speaking a generated talk (English and Mandarin sentences
// from espeak-ng, with a passage 20 dB quieter every 30 s) into its file microphone and recording
// what it hears. Afterwards each direction's recording is lined up with what was said by
// cross-correlation, and the program prints the mouth-to-ear delay at the start and the end, the
// delay drift per minute, the 10 ms blocks inserted or dropped, the log-spectral distance over 20 ms
// frames, the level difference and the gain applied to the quieter passage.
//
//   CallAudio_bench [--seconds N] [--keep DIR]      (default 30 s; --seconds 300 for a long call)
//
// Not a test: run by hand or by scripts/bench (which also passes Google Benchmark's flags; they are
// ignored here).

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sip/RegistrarFixture.h"
#include "sip/stack/pjmedia/wav_file.h"
#include "support/PeerProcessLines.h"

#ifndef VOXLIN_SIP_PEER
#error "define VOXLIN_SIP_PEER as the path of voxlin-sip-peer"
#endif

namespace {

// Talks, recordings and lags all count samples at this rate (16 samples are 1 ms). Clips are
// resampled to it, but the recordings are analysed as read, so the peers must record at the same
// rate.
constexpr int kRate = 16000;
using Samples = std::vector<std::int16_t>;

// ---------------------------------------------------------------------------------------------
// The talks

const char *const kEnglish[] = {
    "The quick brown fox jumps over the lazy dog near the river bank.",
    "Please call me back when you have finished reading the report.",
    "We will meet at the station at half past seven tomorrow morning.",
    "The weather is getting colder, so bring a warm coat with you.",
    "Could you tell me how many people are coming to dinner tonight?",
    "Thank you very much, I think the line is clear now.",
};
// Pinyin with tone digits, as the cmn-latn-pinyin voice chosen in main expects it.
const char *const kMandarin[] = {
    "ni3 hao3, qing3 wen4 ni3 jin1 tian1 you3 kong4 ma5?",
    "wo3 men2 ming2 tian1 zao3 shang4 ba1 dian3 zai4 che1 zhan4 jian4 mian4.",
    "zhe4 ge4 dian4 hua4 de5 sheng1 yin1 fei1 chang2 qing1 chu3.",
    "tian1 qi4 bian4 leng3 le5, ni3 yao4 duo1 chuan1 yi1 fu5.",
    "qing3 ni3 kan4 wan2 bao4 gao4 yi3 hou4 gei3 wo3 hui2 dian4 hua4.",
    "xie4 xie5 ni3, wo3 jue2 de5 xian4 zai4 ting1 de5 hen3 qing1 chu3.",
};

// kQuietLate: the second half of a quiet passage, after the gain control had time to follow.
enum SampleClass : std::uint8_t { kPause = 0, kNormal = 1, kQuiet = 2, kQuietLate = 3 };

// The two vectors run in parallel: classes[i] is the SampleClass of samples[i], so whatever
// appends to one must append as much to the other.
struct Talk
{
    Samples samples;
    std::vector<std::uint8_t> classes;
};

// Speech clips are levelled to this RMS over their voiced part (about -22 dBFS).
constexpr double kClipRms = 2600;
// Every 30 s the talker is 20 dB quieter for 10 s; the gain is also read over the second half of
// each such passage, when a gain control has had time to follow.
constexpr double kQuietFrom = 15, kQuietTo = 25, kQuietPeriod = 30, kQuietScale = 0.1;

// Has espeak-ng write the sentence to a file in dir, then reads it back, resampled and levelled. A
// program that cannot be started gives a non-zero rc too, so it ends as nullopt like an unreadable
// or empty clip.
std::optional<Samples> speak(const QString &dir, const char *voice, const char *text, int index)
{
    const QString path = dir + QStringLiteral("/clip-%1-%2.wav").arg(QString::fromLatin1(voice)).arg(index);
    const int rc = QProcess::execute(QStringLiteral("espeak-ng"),
        { QStringLiteral("-v"), QString::fromLatin1(voice), QStringLiteral("-s"), QStringLiteral("150"),
            QStringLiteral("-w"), path, QString::fromUtf8(text) });
    WavData wav;
    if (rc != 0 || !wav_read(path.toStdString(), &wav) || wav.samples.empty())
        return std::nullopt;
    Samples s = wav_resample_linear(wav, kRate);
    // Level the clip on its voiced part.
    double sum = 0;
    // Only samples above 300 count, so the gaps between words do not pull the RMS down and the
    // gain up. A voiced RMS of 1300 gives a gain of 2; a clip with no such sample keeps gain 1
    // instead of dividing by zero.
    std::size_t n = 0;
    for (std::int16_t v : s) {
        if (std::abs(v) > 300) {
            sum += double(v) * v;
            ++n;
        }
    }
    const double gain = n ? kClipRms / std::sqrt(sum / double(n)) : 1.0;
    for (std::int16_t &v : s)
        v = std::int16_t(std::clamp(std::lround(v * gain), -32768L, 32767L));
    return s;
}

// Strings random clips and pauses together until the length is reached; the last clip and pause
// may run past it. The same clips and seed give the same talk with the same standard library,
// which --analyse relies on, and a longer length only extends it. clips must not be empty, or the
// upper bound of pick wraps round.
Talk makeTalk(const std::vector<Samples> &clips, double seconds, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, clips.size() - 1);
    std::uniform_real_distribution<double> pause(0.3, 1.0);
    Talk talk;
    auto silence = [&](double s) {
        talk.samples.insert(talk.samples.end(), std::size_t(s * kRate), 0);
        talk.classes.insert(talk.classes.end(), std::size_t(s * kRate), kPause);
    };
    silence(0.5);
    while (double(talk.samples.size()) < seconds * kRate) {
        const Samples &clip = clips[pick(rng)];
        // The clip's start decides the class of the whole clip: one starting at 51 s has t = 21
        // and is kQuietLate throughout, one starting at 24.9 s stays quiet past 25 s, and one
        // starting at 14.5 s stays normal. So the level does not change within a sentence.
        const double t = std::fmod(double(talk.samples.size()) / kRate, kQuietPeriod);
        const bool quiet = t >= kQuietFrom && t < kQuietTo;
        for (std::int16_t v : clip) {
            talk.samples.push_back(quiet ? std::int16_t(std::lround(v * kQuietScale)) : v);
            const bool late = t >= (kQuietFrom + kQuietTo) / 2;
            talk.classes.push_back(quiet ? (late ? kQuietLate : kQuiet) : kNormal);
        }
        silence(pause(rng));
    }
    return talk;
}

bool writeWav(const std::string &path, const Samples &s)
{
    WavWriter w;
    if (!w.open(path, kRate))
        return false;
    w.write(s.data(), s.size());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The peers

class Peer
{
public:
    Peer(const QString &server, const QString &user, const QString &name)
        : m_name(name.toStdString())
        , m_peer(QStringLiteral(VOXLIN_SIP_PEER), { server, user, QStringLiteral("tok-") + user, name })
    {
    }
    void send(const std::string &command) { m_peer.send(command); }
    // The next line starting with prefix; empty after the time-out.
    std::string next(const std::string &prefix, int timeoutMs = 10000)
    {
        // The time-out is reported here, so callers need only test for an empty line.
        std::string line = m_peer.next(prefix, timeoutMs);
        if (line.empty())
            std::fprintf(stderr, "%s: no \"%s\" line\n", m_name.c_str(), prefix.c_str());
        return line;
    }
    void drain(int ms) { m_peer.drain(ms); }

private:
    std::string m_name;
    PeerProcessLines m_peer;
};

// When the first microphone sample was spoken and the first recorded sample was played, in
// nanoseconds. One peer's capture time is subtracted from the other's record time, so both must
// come from the same clock. Zero means not known.
struct Timing
{
    std::int64_t captureNs = 0;
    std::int64_t recordNs = 0;
};

// Expects "timing <capture> <record>". After a time-out the line is empty, the extraction fails
// and both times stay 0, which analyse() takes as untimed.
Timing timing(Peer &peer)
{
    peer.send("timing");
    std::istringstream in(peer.next("timing"));
    std::string word;
    Timing t;
    in >> word >> t.captureNs >> t.recordNs;
    return t;
}

// ---------------------------------------------------------------------------------------------
// The analysis

using Complex = std::complex<double>;

// Forward radix-2 transform in place, without scaling. The size must be a power of two.
void fft(std::vector<Complex> &a)
{
    const std::size_t n = a.size();
    // Bit-reversal order: j counts up with its bits mirrored, so for n = 8 index 1 changes places
    // with 4 and 3 with 6. The test i < j swaps each pair once; a second swap would undo it.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len points, with wk
    // stepping through the roots of unity.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const Complex w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            Complex wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

constexpr std::size_t kFrame = kRate / 50; // 20 ms
// A frame of 320 samples is padded with zeros to this power of two, so a bin is 16000 / 512 =
// 31.25 Hz wide: bin 2 is 62.5 Hz and bin 224 is 7 kHz.
constexpr std::size_t kFft = 512;
// 62.5 Hz .. 7 kHz: the band the wideband codec carries.
constexpr std::size_t kFirstBin = 2, kLastBin = 224;

// Reads kFrame samples from p, which the caller must have in range. Bins below kFirstBin are left
// at 0 in the result and must not go into a ratio. The added 1e-3 keeps the other bins above zero
// even for a silent frame, so the logarithm of a ratio stays finite.
std::vector<double> powerSpectrum(const std::int16_t *p)
{
    std::vector<Complex> a(kFft, 0.0);
    for (std::size_t i = 0; i < kFrame; ++i) {
        // The window tapers the frame to zero at both ends; a hard cut would smear strong bins
        // over the weak ones.
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(kFrame - 1));
        a[i] = hann * p[i];
    }
    fft(a);
    std::vector<double> power(kLastBin + 1);
    double top = 0;
    for (std::size_t k = kFirstBin; k <= kLastBin; ++k)
        top = std::max(top, power[k] = std::norm(a[k]));
    // 50 dB below the frame's strongest bin is the floor: empty bins would dominate otherwise.
    for (std::size_t k = kFirstBin; k <= kLastBin; ++k)
        power[k] = std::max(power[k], top * 1e-5 + 1e-3);
    return power;
}

// One window that lined up. delayMs joins the lag with the offset between the two files: if the
// recording began 200 ms after the capture and the lag is -1600 samples (-100 ms), the delay is
// 100 ms.
struct WindowDelay
{
    double seconds; // position in the talk
    double delayMs;
    std::ptrdiff_t lag; // heard index - said index
};

// The result for one talker and one listener. With delays empty nothing lined up, and the zeros in
// the other figures are not measurements.
struct Direction
{
    std::string name;
    double durationS = 0;
    std::vector<WindowDelay> delays;
    double startMs = 0, endMs = 0, driftMsPerMin = 0;
    int inserted = 0, dropped = 0;
    double lsdDb = 0, lsdRawDb = 0;
    double normalGainDb = 0, quietGainDb = 0, quietLateGainDb = 0;
    std::size_t frames = 0;
};

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values: 3 for 1, 2, 3, 4.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Normalised cross-correlation of x[i0, i0+n) against y[i0+lag, ...).
double correlation(const Samples &x, const Samples &y, std::size_t i0, std::size_t n, std::ptrdiff_t lag)
{
    // There is no range check here: the caller must keep i0 + n within x, and i0 + lag to i0 + lag
    // + n within y.
    double xy = 0, xx = 0, yy = 0;
    const std::int16_t *a = x.data() + i0;
    const std::int16_t *b = y.data() + std::ptrdiff_t(i0) + lag;
    for (std::size_t k = 0; k < n; ++k) {
        xy += double(a[k]) * b[k];
        xx += double(a[k]) * a[k];
        yy += double(b[k]) * b[k];
    }
    // Dividing by both energies makes the result independent of level, so a quieter or amplified
    // copy still scores near 1. Silence on either side gives 0 instead of a division by zero.
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// Every 8th sample of the average over 8: enough of speech's low band to find a lag coarsely.
constexpr int kCoarse = 8;

// A remainder of fewer than 8 samples at the end is dropped. The averaging damps what lies above
// the new 1 kHz limit, which would otherwise fold into the coarse signal.
std::vector<float> decimate(const Samples &s)
{
    std::vector<float> out(s.size() / kCoarse);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (int k = 0; k < kCoarse; ++k)
            sum += s[i * kCoarse + std::size_t(k)];
        out[i] = sum / kCoarse;
    }
    return out;
}

// The same measure on decimated signals: i0, n and lag all count steps of 8 samples, so a
// half-second window has n = 1000.
double coarseCorrelation(const std::vector<float> &x, const std::vector<float> &y, std::size_t i0,
    std::size_t n, std::ptrdiff_t lag)
{
    double xy = 0, xx = 0, yy = 0;
    const float *a = x.data() + i0;
    const float *b = y.data() + std::ptrdiff_t(i0) + lag;
    for (std::size_t k = 0; k < n; ++k) {
        xy += double(a[k]) * b[k];
        xx += double(a[k]) * a[k];
        yy += double(b[k]) * b[k];
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// Lines up what one side said with what the other heard, half a second at a time, then derives
// delay, drift, block steps, spectral distance and gains from the windows that matched. from
// belongs to the talker and gives the capture time; to belongs to the listener and gives the
// record time.
Direction analyse(const std::string &name, const Talk &said, const Samples &heard, const Timing &from,
    const Timing &to, double seconds, bool verbose)
{
    Direction d;
    d.name = name;
    d.durationS = seconds;
    const Samples &x = said.samples;
    const Samples &y = heard;
    if (y.empty())
        return d;
    // heard index j was played at recordNs + j/rate, said index i spoken at captureNs + i/rate. Without
    // the times (an old recording) the delays are relative to the recording's start.
    const bool timed = from.captureNs && to.recordNs;
    const double offsetS = timed ? double(to.recordNs - from.captureNs) / 1e9 : 0.0;
    const std::size_t window = kRate / 2;
    // Each window is searched over -0.1 .. 1.5 s of delay, coarsely first, then to the sample.
    const std::ptrdiff_t lowest = std::ptrdiff_t(std::floor((-0.1 - offsetS) * kRate));
    // With the recording starting 0.5 s after the capture, lowest is -9600 and highest 16000,
    // which is a delay of -0.1 to 1.5 s. Untimed, the lag runs from -0.1 s up to 3 s, as the start
    // of the recording is unknown.
    const std::ptrdiff_t highest = timed ? lowest + std::ptrdiff_t(1.6 * kRate) : std::ptrdiff_t(3 * kRate);
    const std::vector<float> xc = decimate(x);
    const std::vector<float> yc = decimate(y);
    // The talk is made longer than the call, so only the part spoken within the call is looked at.
    const std::size_t end = std::min(x.size(), std::size_t(seconds * kRate));

    double sumXNormal = 0, sumYNormal = 0, sumXQuiet = 0, sumYQuiet = 0, sumXLate = 0, sumYLate = 0;
    double lsd = 0, lsdRaw = 0;
    for (std::size_t i0 = 0; i0 + window <= end; i0 += window) {
        std::size_t speech = 0;
        for (std::size_t k = i0; k < i0 + window; ++k)
            speech += said.classes[k] != kPause;
        // A window needs at least 40 % speech, 3200 of its 8000 samples; mostly silent ones have
        // too little to line up.
        if (speech < window * 4 / 10)
            continue;
        // These limits keep i0 + lag from going below 0 and the window's end from passing the end
        // of y, so the full-rate reads below stay inside the recording. When hi falls below lo,
        // the recording does not cover this window at any lag searched.
        const std::ptrdiff_t lo = std::max(lowest, -std::ptrdiff_t(i0));
        const std::ptrdiff_t hi = std::min(highest, std::ptrdiff_t(y.size()) - std::ptrdiff_t(i0 + window));
        if (hi < lo)
            continue;
        // The coarse pass tries at most about 3200 lags of 1000 products each, where a search at
        // full rate would need 25600 lags of 8000.
        double coarseBest = -1;
        std::ptrdiff_t coarseLag = lo / kCoarse;
        for (std::ptrdiff_t lag = lo / kCoarse; lag <= hi / kCoarse; ++lag) {
            const double c = coarseCorrelation(xc, yc, i0 / kCoarse, window / kCoarse, lag);
            if (c > coarseBest) {
                coarseBest = c;
                coarseLag = lag;
            }
        }
        double best = -1;
        std::ptrdiff_t bestLag = lo;
        // Two coarse steps either way make up for the rounding of the coarse lag: a coarse lag of
        // 125 is refined over 984 to 1016.
        for (std::ptrdiff_t lag = std::max(lo, coarseLag * kCoarse - 2 * kCoarse);
             lag <= std::min(hi, coarseLag * kCoarse + 2 * kCoarse); ++lag) {
            const double c = correlation(x, y, i0, window, lag);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        // Printed before the threshold, so the rejected windows show up as well.
        if (verbose)
            std::printf("  %7.2f s  delay %7.1f ms  correlation %.3f\n", double(i0) / kRate,
                (offsetS + double(bestLag) / kRate) * 1000, best);
        // A poor match has no reliable lag, so the window gives neither a delay nor frames for the
        // gains and the distance.
        if (best < 0.6)
            continue;
        d.delays.push_back({ double(i0) / kRate, (offsetS + double(bestLag) / kRate) * 1000, bestLag });

        for (std::size_t f = i0; f + kFrame <= i0 + window; f += kFrame) {
            const std::uint8_t cls = said.classes[f];
            // Comparing both ends is enough to leave out frames on a class boundary: clips are
            // separated by pauses of at least 0.3 s, which cannot hide inside 20 ms.
            if (cls == kPause || said.classes[f + kFrame - 1] != cls)
                continue;
            double xx = 0, yy = 0;
            const std::int16_t *px = x.data() + f;
            const std::int16_t *py = y.data() + std::ptrdiff_t(f) + bestLag;
            for (std::size_t k = 0; k < kFrame; ++k) {
                xx += double(px[k]) * px[k];
                yy += double(py[k]) * py[k];
            }
            // The quiet limit is a tenth of the normal one, as kQuietScale is 0.1, so the same
            // speech passes at both levels. The test is on what was said: a frame the listener
            // lost still counts.
            const double minRms = cls == kNormal ? 150 : 15;
            if (std::sqrt(xx / kFrame) < minRms)
                continue;
            (cls == kNormal ? sumXNormal : sumXQuiet) += xx;
            (cls == kNormal ? sumYNormal : sumYQuiet) += yy;
            // A late frame has already gone into the quiet sums above; these sums are a subset for
            // the second halves.
            if (cls == kQuietLate) {
                sumXLate += xx;
                sumYLate += yy;
            }
            const std::vector<double> px2 = powerSpectrum(px);
            const std::vector<double> py2 = powerSpectrum(py);
            std::vector<double> diff;
            for (std::size_t k = kFirstBin; k <= kLastBin; ++k)
                diff.push_back(10 * std::log10(px2[k] / py2[k]));
            // The mean over the bins is the frame's plain level difference. If the heard frame is
            // 6 dB louder throughout, each diff is -6: the distance without the mean is 0, and the
            // raw one is 6 dB.
            double mean = 0;
            for (double v : diff)
                mean += v;
            mean /= double(diff.size());
            double sq = 0, sqRaw = 0;
            for (double v : diff) {
                sq += (v - mean) * (v - mean);
                sqRaw += v * v;
            }
            lsd += std::sqrt(sq / double(diff.size()));
            lsdRaw += std::sqrt(sqRaw / double(diff.size()));
            ++d.frames;
        }
    }
    if (d.delays.empty())
        return d;

    // Up to five windows from each end; the median keeps one mismatched window from setting the
    // figure. With fewer than ten windows the two groups overlap, and a single window gives equal
    // start and end.
    std::vector<double> first, last;
    for (std::size_t k = 0; k < std::min<std::size_t>(5, d.delays.size()); ++k) {
        first.push_back(d.delays[k].delayMs);
        last.push_back(d.delays[d.delays.size() - 1 - k].delayMs);
    }
    d.startMs = median(first);
    d.endMs = median(last);
    // Least-squares slope of the delay over the call.
    double st = 0, sd = 0, stt = 0, std2 = 0;
    const double n = double(d.delays.size());
    for (const WindowDelay &w : d.delays) {
        st += w.seconds;
        sd += w.delayMs;
        stt += w.seconds * w.seconds;
        std2 += w.seconds * w.delayMs;
    }
    // The slope is in ms per second, hence the factor 60: 100 ms at 0 s and 101 ms at 60 s give 1
    // ms/min. With a single window denom is 0 and the drift is reported as 0.
    const double denom = n * stt - st * st;
    d.driftMsPerMin = denom > 0 ? (n * std2 - st * sd) / denom * 60 : 0;
    // A lasting step of the delay is a block inserted (up) or dropped (down); one odd window is not.
    double level = d.delays.front().delayMs;
    // The next window must confirm a step, so the last one is not tested. For 100, 110, 110 ms one
    // insertion is counted; for 100, 130, 100, 100 none is, because 130 does not last.
    for (std::size_t k = 1; k + 1 < d.delays.size(); ++k) {
        const double now = d.delays[k].delayMs;
        const double after = d.delays[k + 1].delayMs;
        if (std::abs(now - level) >= 5 && std::abs(after - now) < 3) {
            // A step of at least 5 ms rounds away from zero to at least one block, so blocks is
            // never 0 here.
            const int blocks = int(std::lround((now - level) / 10));
            (blocks > 0 ? d.inserted : d.dropped) += std::abs(blocks);
            // The level moves only on a counted step, so smaller changes are measured against the
            // old level and add up.
            level = now;
        }
    }
    if (d.frames) {
        d.lsdDb = lsd / double(d.frames);
        d.lsdRawDb = lsdRaw / double(d.frames);
    }
    // A ratio of energies, so 10 log10: ten times the energy is +10 dB. Without frames of a class
    // the gain is 0.
    auto gain = [](double yy, double xx) { return xx > 0 && yy > 0 ? 10 * std::log10(yy / xx) : 0.0; };
    d.normalGainDb = gain(sumYNormal, sumXNormal);
    d.quietGainDb = gain(sumYQuiet, sumXQuiet);
    d.quietLateGainDb = gain(sumYLate, sumXLate);
    return d;
}

// Prints one direction and returns whether it met all four goals; a direction that never lined up
// fails.
bool report(const Direction &d)
{
    std::printf("\n%s\n", d.name.c_str());
    if (d.delays.empty()) {
        std::printf("  nothing heard could be lined up with what was said\n");
        return false;
    }
    std::printf("  windows lined up:               %zu (0.5 s each), %zu frames of 20 ms compared\n",
        d.delays.size(), d.frames);
    std::printf("  mouth-to-ear delay, start:      %.1f ms\n", d.startMs);
    std::printf("  mouth-to-ear delay, end:        %.1f ms\n", d.endMs);
    std::printf("  delay drift:                    %+.2f ms/min\n", d.driftMsPerMin);
    std::printf("  10 ms blocks inserted/dropped:  %d / %d\n", d.inserted, d.dropped);
    std::printf("  log-spectral distance:          %.2f dB (level removed per frame; %.2f dB with it)\n",
        d.lsdDb, d.lsdRawDb);
    std::printf("  level difference (normal talk): %+.1f dB\n", d.normalGainDb);
    std::printf(
        "  gain on the 20 dB quieter talk: %+.1f dB over the passages, %+.1f dB over their second halves\n",
        d.quietGainDb, d.quietLateGainDb);
    // Judged on the two medians, not on the fitted slope, so the limit is the same 5 ms for a
    // short and a long call.
    const bool drift = std::abs(d.endMs - d.startMs) < 5;
    const bool insertion = d.inserted == 0;
    // The late gain needs a clip that starts 20 s or more into the talk; a shorter call leaves it
    // at 0 and misses this goal.
    const bool quiet = d.quietLateGainDb >= 10;
    const bool lsd = d.lsdDb <= 6.5;
    std::printf("  goals: delay kept %s, no insertion %s, quiet talker +10 dB %s, distance <= 6.5 dB %s\n",
        drift ? "yes" : "NO", insertion ? "yes" : "NO", quiet ? "yes" : "NO", lsd ? "yes" : "NO");
    return drift && insertion && quiet && lsd;
}

// Alice (1001) calls Bob (1002) through the service's registrar and call router; each speaks its
// file and records what it hears for `seconds`.
bool placeCall(const std::string &aliceMic, const std::string &bobMic, const std::string &aliceHeard,
    const std::string &bobHeard, double seconds, Timing *aliceTiming, Timing *bobTiming)
{
    // The service's SIP side: registrar and call router.
    TestRegistrar service;
    const QString address = QString::fromStdString(service.address());

    {
        // The inner block destroys both peers before the service is closed below, so neither is
        // left running against a closed server.
        Peer alice(address, QStringLiteral("1001"), QStringLiteral("Alice"));
        Peer bob(address, QStringLiteral("1002"), QStringLiteral("Bob"));
        if (alice.next("reg") != "reg 200" || bob.next("reg") != "reg 200") {
            std::fprintf(stderr, "the peers did not register\n");
            return false;
        }
        // Microphone and recording are set before the call is placed, so the files are in place
        // when the audio starts.
        alice.send("mic " + aliceMic);
        bob.send("mic " + bobMic);
        alice.send("record " + aliceHeard);
        bob.send("record " + bobHeard);
        alice.next("result record");
        bob.next("result record");
        alice.send("call 1002");
        if (bob.next("incoming").empty())
            return false;
        bob.send("answer 200");
        if (alice.next("state 9").empty() || bob.next("state 9").empty())
            return false;
        std::printf("call up: %.0f s of talk each way through the service on loopback\n", seconds);
        std::fflush(stdout);
        const int stepMs = 500;
        // Each round drains the peers one after the other, hence two steps per round: 30 s take 30
        // rounds.
        for (int waited = 0; waited < int(seconds * 1000); waited += 2 * stepMs) {
            alice.drain(stepMs);
            bob.drain(stepMs);
        }
        *aliceTiming = timing(alice);
        *bobTiming = timing(bob);
        // The times have been asked for by now, while the call was still up. Waiting for Bob's
        // line lets the hang-up reach the other side before the peers are destroyed.
        alice.send("hangup");
        bob.next("state 10");
    }
    service.server.close();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 30;
    QString keep;
    bool analyseOnly = false;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Text that is not a number reads as 0 and so becomes 5 s. An option without its value
        // falls through to the usage message.
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::max(5.0, std::atof(argv[++i]));
        else if (arg == "--keep" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--analyse" && i + 1 < argc) {
            keep = QString::fromLocal8Bit(argv[++i]);
            analyseOnly = true;
        } else if (arg == "--verbose")
            verbose = true;
        else if (arg.rfind("--benchmark", 0) != 0) {
            std::fprintf(
                stderr, "usage: %s [--seconds N] [--keep DIR | --analyse DIR] [--verbose]\n", argv[0]);
            return 2;
        }
    }

    // Removed with all its files when main returns; a directory given by --keep or --analyse
    // stays.
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    // Child processes inherit the environment, so both variables must be set before placeCall
    // starts the peers.
    qputenv("VOXLIN_HOME", (dir + QStringLiteral("/home")).toLocal8Bit());
    qputenv("VOXLIN_SOUND_DEVICE", "none");

    std::vector<Samples> english, mandarin;
    // A sentence that fails is skipped, and only a language without any clip ends the run. For
    // --analyse the same sentences must succeed again, because makeTalk picks clips by index.
    for (int i = 0; i < int(std::size(kEnglish)); ++i) {
        if (auto clip = speak(dir, "en", kEnglish[i], i))
            english.push_back(std::move(*clip));
    }
    for (int i = 0; i < int(std::size(kMandarin)); ++i) {
        if (auto clip = speak(dir, "cmn-latn-pinyin", kMandarin[i], i))
            mandarin.push_back(std::move(*clip));
    }
    if (english.empty() || mandarin.empty()) {
        std::fprintf(stderr, "espeak-ng could not speak the talks (is it installed?)\n");
        return 1;
    }
    std::vector<Samples> all = english;
    all.insert(all.end(), mandarin.begin(), mandarin.end());
    // The talks are longer than the call, so the looping file microphone never starts over.
    const Talk aliceSays = makeTalk(all, seconds + 10, 11);
    // A different seed gives Bob other sentences and pauses than Alice.
    const Talk bobSays = makeTalk(all, seconds + 10, 23);
    const std::string aliceMic = (dir + QStringLiteral("/alice-says.wav")).toStdString();
    const std::string bobMic = (dir + QStringLiteral("/bob-says.wav")).toStdString();
    const std::string aliceHeard = (dir + QStringLiteral("/alice-hears.wav")).toStdString();
    const std::string bobHeard = (dir + QStringLiteral("/bob-hears.wav")).toStdString();
    const std::string timingFile = (dir + QStringLiteral("/timing.txt")).toStdString();
    Timing aliceTiming, bobTiming;
    if (analyseOnly) {
        // A kept run: the same talks are made again; its times when it recorded them.
        if (std::FILE *f = std::fopen(timingFile.c_str(), "r")) {
            // The order is Alice's capture and record, then Bob's, as written below. With fewer
            // than four numbers all times stay 0 and the delays are relative to the recording's
            // start.
            long long v[4] = {};
            if (std::fscanf(f, "%lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3]) == 4) {
                aliceTiming = { v[0], v[1] };
                bobTiming = { v[2], v[3] };
            }
            std::fclose(f);
        }
    } else {
        if (!writeWav(aliceMic, aliceSays.samples) || !writeWav(bobMic, bobSays.samples))
            return 1;
        if (!placeCall(aliceMic, bobMic, aliceHeard, bobHeard, seconds, &aliceTiming, &bobTiming))
            return 1;
        if (std::FILE *f = std::fopen(timingFile.c_str(), "w")) {
            std::fprintf(f, "%lld %lld %lld %lld\n", static_cast<long long>(aliceTiming.captureNs),
                static_cast<long long>(aliceTiming.recordNs), static_cast<long long>(bobTiming.captureNs),
                static_cast<long long>(bobTiming.recordNs));
            std::fclose(f);
        }
    }

    // The results are not tested: a recording without samples makes analyse() return no delays,
    // which report() prints as a failed direction.
    WavData aliceHears, bobHears;
    wav_read(aliceHeard, &aliceHears);
    wav_read(bobHeard, &bobHears);
    // Each talk is compared with the other side's recording, and the talker's times come first.
    // Both reports run before the results are joined, so the second is printed even if the first
    // misses a goal.
    const bool one = report(
        analyse("Alice -> Bob", aliceSays, bobHears.samples, aliceTiming, bobTiming, seconds, verbose));
    const bool two = report(
        analyse("Bob -> Alice", bobSays, aliceHears.samples, bobTiming, aliceTiming, seconds, verbose));
    // Missed goals do not change the exit code: it is 1 when the talks or the call could not be
    // made and 2 for a wrong argument.
    std::printf("\n%s\n", one && two ? "all goals met" : "some goals not met");
    return 0;
}
