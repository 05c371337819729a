#include "modules/pocketsphinx/pocketsphinx_speech_recognizer.h"

#include "platform/memory/heap_trim.h"
#include "modules/pocketsphinx/pocketsphinx_model.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelm {

// What a recogniser's tasks share: its decoder, borrowed from the model on first use, and the
// lock that lets one utterance at a time use it.
struct PocketsphinxSpeechRecognizer::Slot {
    std::mutex mutex;
    std::shared_ptr<ps_decoder_s> decoder;
    // Tasks waiting for the decoder, and whether the recogniser is gone: either ends the wait of
    // a cancelled task's last pass.
    std::mutex wantedMutex;
    std::condition_variable wanted;
    int waiting = 0;
    bool closing = false;

    void wake(const std::function<void()>& change)
    {
        {
            std::lock_guard lock(wantedMutex);
            change();
        }
        wanted.notify_all();
    }
};

namespace {

constexpr int kDecoderRate = 16000;
// Niceness of a cancelled task's last pass: a tenth of a competing thread's share, so it still ends soon
// under load and a next dictation waits for the decoder only briefly.
constexpr int kCancelledTailNice = 10;
// That pass only readies the decoder for the next utterance, so it waits this long first (or until
// a next task wants the decoder): a cancel comes at the release, and what follows it there (the
// requests and the paste, some 20 ms with a service that answers at once) needs every processor.
// A slower service's answer takes longer than this, and the pass runs while Zelm waits for it.
constexpr std::chrono::milliseconds kCancelledTailDelay{300};

// Float audio of any rate and channel count to the decoder's 16 kHz mono 16-bit.
class Resampler {
public:
    ~Resampler() { swr_free(&m_swr); }

    // Appends the converted samples of a buffer to out; false when the format cannot be converted.
    bool convert(const AudioBuffer& buffer, std::vector<int16_t>* out)
    {
        if (!(buffer.format() == m_format) && !reset(buffer.format()))
            return false;
        const int frames = buffer.frameLength();
        std::vector<const uint8_t*> planes;
        if (m_format.interleaved) {
            planes.push_back(reinterpret_cast<const uint8_t*>(buffer.data()));
        } else {
            for (int c = 0; c < m_format.channelCount; ++c)
                planes.push_back(reinterpret_cast<const uint8_t*>(buffer.channel(c)));
        }
        return run(planes.data(), frames, out);
    }

    void flush(std::vector<int16_t>* out)
    {
        if (m_swr)
            run(nullptr, 0, out);
    }

private:
    bool reset(const AudioFormat& format)
    {
        swr_free(&m_swr);
        m_format = format;
        if (!format.isValid())
            return false;
        AVChannelLayout in {};
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_default(&in, format.channelCount);
        const int rc = swr_alloc_set_opts2(&m_swr, &mono, AV_SAMPLE_FMT_S16, kDecoderRate, &in,
                                           format.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP,
                                           int(format.sampleRate), 0, nullptr);
        av_channel_layout_uninit(&in);
        if (rc < 0 || swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            return false;
        }
        return true;
    }

    bool run(const uint8_t** planes, int frames, std::vector<int16_t>* out)
    {
        const int room = swr_get_out_samples(m_swr, frames);
        if (room <= 0)
            return true;
        const std::size_t start = out->size();
        out->resize(start + std::size_t(room));
        uint8_t* target = reinterpret_cast<uint8_t*>(out->data() + start);
        const int produced = swr_convert(m_swr, &target, room, planes, frames);
        out->resize(start + std::size_t(std::max(produced, 0)));
        return produced >= 0;
    }

    AudioFormat m_format;
    SwrContext* m_swr = nullptr;
};

void addContextualWords(ps_decoder_t* decoder, const QStringList& strings)
{
    static const QRegularExpression edges(QStringLiteral("^[^\\p{L}\\p{N}']+|[^\\p{L}\\p{N}']+$"));
    QStringList unknown;
    QList<std::pair<QByteArray, QByteArray>> words;
    for (const QString& phrase : strings) {
        for (QString word : phrase.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            word.remove(edges);
            if (word.isEmpty())
                continue;
            const QByteArray name = word.toUtf8();
            if (char* known = ps_lookup_word(decoder, name.constData())) {
                ckd_free(known);
                continue;
            }
            unknown.append(word);
        }
    }
    unknown.removeDuplicates();
    const QStringList phones = PocketsphinxSpeechRecognizer::pronunciations(decoder, unknown);
    for (qsizetype i = 0; i < unknown.size(); ++i) {
        if (!phones[i].isEmpty())
            words.append({unknown[i].toUtf8(), phones[i].toLatin1()});
    }
    for (qsizetype i = 0; i < words.size(); ++i)
        PocketsphinxModel::addWord(decoder, words[i].first, words[i].second, i + 1 == words.size());
}

void decode(std::shared_ptr<PocketsphinxSpeechRecognizer::Slot> slot, std::shared_ptr<SpeechRecognitionTask::Delivery> task,
            std::shared_ptr<SpeechRecognitionRequest::Channel> channel, bool partials, QStringList contextualStrings)
{
    slot->wake([&slot] { ++slot->waiting; });
    std::lock_guard slotLock(slot->mutex);
    slot->wake([&slot] { --slot->waiting; });
    if (task->isOver())
        return;
    if (!slot->decoder)
        slot->decoder = PocketsphinxModel::shared().acquire();
    ps_decoder_t* decoder = slot->decoder.get();
    if (!decoder) {
        task->error({QString::fromLatin1(SpeechRecognitionError::kAssistantDomain), 1101,
                            QStringLiteral("The on-device speech model could not be loaded")});
        return;
    }
    addContextualWords(decoder, contextualStrings);
    if (ps_start_utt(decoder) < 0) {
        task->error({QString::fromLatin1(SpeechRecognitionError::kAssistantDomain), 1101,
                            QStringLiteral("The on-device recogniser could not start")});
        return;
    }
    Resampler resampler;
    std::vector<int16_t> pcm;
    QString lastHypothesis;
    std::size_t sinceReport = 0;
    bool ended = false;
    for (;;) {
        std::deque<AudioBuffer> buffers;
        {
            std::unique_lock lock(channel->mutex);
            channel->wake.wait(lock, [&] { return !channel->buffers.empty() || channel->ended || channel->abandoned || channel->cancelled; });
            if (channel->cancelled)
                break;
            buffers.swap(channel->buffers);
            ended = channel->ended || channel->abandoned;
        }
        // A partial result per tenth of a second of audio at most, also while catching up on a backlog.
        auto report = [&] {
            const QString hypothesis = PocketsphinxSpeechRecognizer::formatHypothesis(ps_get_hyp(decoder, nullptr));
            if (!hypothesis.isEmpty() && hypothesis != lastHypothesis) {
                lastHypothesis = hypothesis;
                task->result({hypothesis, false});
            }
        };
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            // A cancelled or abandoned task's result is thrown away: not one more buffer for it.
            if (task->isOver())
                break;
            pcm.clear();
            resampler.convert(buffers[i], &pcm);
            if (ended && i + 1 == buffers.size())
                resampler.flush(&pcm);
            if (pcm.empty())
                continue;
            ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, FALSE);
            sinceReport += pcm.size();
            if (partials && sinceReport >= kDecoderRate / 10) {
                sinceReport = 0;
                if (task->isOver())
                    break;
                report();
            }
        }
        if (partials && !ended && sinceReport > 0) {
            sinceReport = 0;
            report();
        }
        if (ended || task->isOver())
            break;
    }
    // A cancelled task's utterance still ends with a second pass over all of it, whose result
    // nobody reads: this thread, which ends with it, yields to the dictation's delivery (the
    // receiving application fetching the text) instead of competing with it.
    if (task->isOver()) {
        std::unique_lock lock(slot->wantedMutex);
        slot->wanted.wait_for(lock, kCancelledTailDelay, [&slot] { return slot->waiting > 0 || slot->closing; });
        lock.unlock();
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kCancelledTailNice);
    }
    ps_end_utt(decoder);
    bool abandoned = false;
    {
        std::lock_guard lock(channel->mutex);
        abandoned = channel->abandoned && !channel->ended;
    }
    if (!task->isOver() && !abandoned)
        task->result({PocketsphinxSpeechRecognizer::formatHypothesis(ps_get_hyp(decoder, nullptr)), true});
}

} // namespace

PocketsphinxSpeechRecognizer::PocketsphinxSpeechRecognizer(QString locale, QObject* parent)
    : SpeechRecognizer(std::move(locale), parent)
    , m_slot(std::make_shared<Slot>())
{
    if (PocketsphinxModel::shared().isInstalled())
        PocketsphinxModel::shared().preload();
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(kReleaseAfterIdle);
    connect(&m_releaseTimer, &QTimer::timeout, this, &PocketsphinxSpeechRecognizer::releaseDecoderIfIdle);
}

void PocketsphinxSpeechRecognizer::releaseDecoderIfIdle()
{
    std::unique_lock lock(m_slot->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A task still decodes (a long dictation): the idle time starts after it.
        m_releaseTimer.start();
        return;
    }
    std::shared_ptr<ps_decoder_s> decoder = std::move(m_slot->decoder);
    lock.unlock();
    if (!decoder)
        return;
    // Freeing a model is a few hundred thousand frees: not on this thread.
    try {
        std::thread([decoder = std::move(decoder)]() mutable {
            decoder.reset();
            PocketsphinxModel::shared().releaseIdle();
            trimHeapInBackground();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to free it on: it goes back to the pool, loaded.
    }
}

PocketsphinxSpeechRecognizer::~PocketsphinxSpeechRecognizer()
{
    // A cancelled task's last pass waits for nobody now: its decoder goes back to the model soon.
    m_slot->wake([slot = m_slot.get()] { slot->closing = true; });
}

bool PocketsphinxSpeechRecognizer::isAvailable() const
{
    return PocketsphinxModel::shared().isInstalled();
}

std::shared_ptr<SpeechRecognitionTask> PocketsphinxSpeechRecognizer::recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                                     SpeechRecognitionTask::Handler handler,
                                                                                     QObject* context)
{
    if (!request) {
        auto task = std::make_shared<SpeechRecognitionTask>(std::move(handler), context);
        task->deliverError({QString::fromLatin1(SpeechRecognitionError::kAssistantDomain), 1107, QStringLiteral("No recognition request")});
        return task;
    }
    auto channel = request->channel();
    auto task = std::make_shared<ChannelRecognitionTask>(channel, std::move(handler), context);
    m_releaseTimer.start();
    std::thread(decode, m_slot, task->delivery(), channel, request->shouldReportPartialResults(), request->contextualStrings()).detach();
    return task;
}

namespace {
bool isDictionarySpelling(const QString& lower)
{
    for (const QChar c : lower)
        if (c.unicode() > 0x7f || !(c.isLetter() || c == QLatin1Char('\'')))
            return false;
    return true;
}

// The spellings a word's pronunciation may be made of: the word, its lower case and, as the
// dictionary is ASCII, the halves of a compound of two words of at least two letters each.
QStringList pronunciationSpellings(const QString& word)
{
    const QString lower = word.toLower();
    QStringList spellings{word, lower};
    if (isDictionarySpelling(lower)) {
        for (qsizetype i = 2; i + 2 <= lower.size(); ++i)
            spellings << lower.left(i) << lower.mid(i);
    }
    return spellings;
}

QString composePronunciation(const QString& word, const std::function<QString(const QString&)>& lookup)
{
    if (QString own = lookup(word); !own.isEmpty())
        return own;
    const QString lower = word.toLower();
    if (QString own = lookup(lower); !own.isEmpty())
        return own;
    if (!isDictionarySpelling(lower))
        return {};
    for (qsizetype i = 2; i + 2 <= lower.size(); ++i) {
        const QString first = lookup(lower.left(i));
        if (first.isEmpty())
            continue;
        const QString second = lookup(lower.mid(i));
        if (!second.isEmpty())
            return first + QLatin1Char(' ') + second;
    }
    return {};
}
} // namespace

QString PocketsphinxSpeechRecognizer::pronunciation(ps_decoder_s* decoder, const QString& word)
{
    return pronunciations(decoder, {word}).value(0);
}

QStringList PocketsphinxSpeechRecognizer::pronunciations(ps_decoder_s* decoder, const QStringList& words)
{
    // The decoder holds the common words only; the rest come from the full dictionary on disk.
    QHash<QString, QString> known;
    QSet<QByteArray> missing;
    for (const QString& word : words) {
        for (const QString& spelling : pronunciationSpellings(word)) {
            if (known.contains(spelling))
                continue;
            const QByteArray name = spelling.toUtf8();
            char* phones = ps_lookup_word(decoder, name.constData());
            known.insert(spelling, phones ? QString::fromLatin1(phones) : QString());
            ckd_free(phones);
            if (!phones)
                missing.insert(name);
        }
    }
    if (!missing.isEmpty()) {
        const QHash<QByteArray, QByteArray> found = PocketsphinxModel::dictionaryPronunciations(missing);
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            known.insert(QString::fromUtf8(it.key()), QString::fromLatin1(it.value()));
    }
    QStringList result;
    result.reserve(words.size());
    for (const QString& word : words)
        result.append(composePronunciation(word, [&known](const QString& spelling) { return known.value(spelling); }));
    return result;
}

QString PocketsphinxSpeechRecognizer::formatHypothesis(const char* hypothesis)
{
    if (!hypothesis)
        return {};
    QStringList words = QString::fromUtf8(hypothesis).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words) {
        if (word == QLatin1String("i") || word.startsWith(QLatin1String("i'")))
            word[0] = QLatin1Char('I');
    }
    QString text = words.join(QLatin1Char(' '));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace zelm

// The module's entry, which SpeechRecognizer::create calls for an English locale.
extern "C" __attribute__((visibility("default"))) zelm::SpeechRecognizer* zelm_create_pocketsphinx_recognizer(const QString& locale)
{
    return new zelm::PocketsphinxSpeechRecognizer(locale);
}
