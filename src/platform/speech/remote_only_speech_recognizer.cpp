/*
 * Passes a request's audio to a remote transcription and delivers its one answer.
 * recognitionTask() opens the transcription and starts feed() on a detached thread, which drains
 * the channel until the audio ends and then queues answer() to the main thread. The worker holds
 * the Delivery and the channel, not the task, so letting go of the task still stops it. When no
 * transcription can be opened, the task stays silent and the channel keeps no audio.
 */
#include "platform/speech/remote_only_speech_recognizer.h"

#include <QCoreApplication>

#include <thread>

namespace zelm {

namespace {

// Nobody awaits the returned task: the coroutine runs on after it is discarded. Both pointers are
// therefore taken by value, so that its frame keeps them alive while finish() is pending.
QCoro::Task<void> answer(std::shared_ptr<SpeechRecognitionTask::Delivery> task,
                         std::shared_ptr<RemoteSpeechTranscription> transcription)
{
    const RemoteSpeechTranscription::Outcome outcome = co_await transcription->finish();
    // A cancelled task delivers nothing more.
    if (const QString* text = std::get_if<QString>(&outcome))
        task->result({*text, true});
    else
        task->error(std::get<SpeechRecognitionError>(outcome));
}

// Feeds the audio to the transcription as it comes, off the audio thread; once the audio has
// ended, asks for the answer on the main thread. A cancelled or abandoned request asks nothing.
void feed(std::shared_ptr<SpeechRecognitionTask::Delivery> task, std::shared_ptr<SpeechRecognitionRequest::Channel> channel,
          std::shared_ptr<RemoteSpeechTranscription> transcription)
{
    bool ended = false;
    for (;;) {
        std::deque<AudioBuffer> buffers;
        {
            std::unique_lock lock(channel->mutex);
            channel->wake.wait(lock, [&] {
                return !channel->buffers.empty() || channel->ended || channel->abandoned || channel->cancelled;
            });
            // A request destroyed after endAudio() is still answered; one destroyed before it is
            // given up. Cancellation stops the reader in either case, leaving queued buffers
            // unread.
            if (channel->cancelled || (channel->abandoned && !channel->ended))
                return;
            // Taking the whole queue at once keeps the lock short, so the appending thread does
            // not wait for the transcription. `ended` is read under the same lock, and append()
            // refuses buffers after the end, so a batch taken with it set is the last.
            buffers.swap(channel->buffers);
            ended = channel->ended;
        }
        for (const AudioBuffer& buffer : buffers)
            transcription->append(buffer);
        if (ended)
            break;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [task, transcription] {
            // The task may have been cancelled or let go of while this call was queued; finish()
            // is then not asked at all.
            if (!task->isOver())
                answer(task, transcription);
        },
        Qt::QueuedConnection);
}

} // namespace

// serves() matches against this same list, so an entry added here also changes which recogniser
// create() picks.
QStringList RemoteOnlySpeechRecognizer::locales()
{
    // The main locales of the translation languages, and the regional variants people dictate in.
    static const QStringList list = {
        QStringLiteral("pl-PL"), QStringLiteral("de-DE"), QStringLiteral("de-AT"), QStringLiteral("de-CH"),
        QStringLiteral("es-ES"), QStringLiteral("es-MX"), QStringLiteral("es-US"), QStringLiteral("fr-FR"),
        QStringLiteral("fr-CA"), QStringLiteral("fr-BE"), QStringLiteral("fr-CH"), QStringLiteral("it-IT"),
        QStringLiteral("it-CH"), QStringLiteral("pt-PT"), QStringLiteral("pt-BR"), QStringLiteral("nl-NL"),
        QStringLiteral("nl-BE"), QStringLiteral("uk-UA"), QStringLiteral("ru-RU"), QStringLiteral("cs-CZ"),
        QStringLiteral("sk-SK"), QStringLiteral("ro-RO"), QStringLiteral("hu-HU"), QStringLiteral("bg-BG"),
        QStringLiteral("hr-HR"), QStringLiteral("sr-RS"), QStringLiteral("sl-SI"), QStringLiteral("lt-LT"),
        QStringLiteral("lv-LV"), QStringLiteral("et-EE"), QStringLiteral("el-GR"), QStringLiteral("tr-TR"),
        QStringLiteral("sv-SE"), QStringLiteral("nb-NO"), QStringLiteral("da-DK"), QStringLiteral("fi-FI"),
        QStringLiteral("ar-SA"), QStringLiteral("he-IL"), QStringLiteral("hi-IN"), QStringLiteral("id-ID"),
        QStringLiteral("vi-VN"), QStringLiteral("th-TH"), QStringLiteral("ko-KR"), QStringLiteral("ja-JP"),
        QStringLiteral("zh-CN"), QStringLiteral("zh-TW"), QStringLiteral("zh-HK"),
    };
    return list;
}

bool RemoteOnlySpeechRecognizer::serves(const QString& locale)
{
    // "pl_PL" becomes "pl-PL" and matches, in either case of letters; a bare "pl" does not, as the
    // whole identifier is compared.
    QString id = locale;
    id.replace(QLatin1Char('_'), QLatin1Char('-'));
    return locales().contains(id, Qt::CaseInsensitive);
}

std::shared_ptr<SpeechRecognitionTask> RemoteOnlySpeechRecognizer::recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                                   SpeechRecognitionTask::Handler handler,
                                                                                   QObject* context)
{
    if (m_transcriber && request) {
        auto channel = request->channel();
        auto transcription = m_transcriber(locale());
        if (transcription) {
            auto task = std::make_shared<ChannelRecognitionTask>(channel, std::move(handler), context);
            std::thread(feed, task->delivery(), channel, std::move(transcription)).detach();
            return task;
        }
    }
    if (request) {
        auto channel = request->channel();
        std::lock_guard lock(channel->mutex);
        // No reader will drain this channel, so the queue would grow for as long as the recording
        // lasts. Appended buffers are still counted and reported through onAppend.
        channel->discardAudio = true;
        channel->buffers.clear();
    }
    return std::make_shared<SpeechRecognitionTask>(std::move(handler), context);
}

} // namespace zelm
