#include "platform/speech/remote_only_speech_recognizer.h"

namespace zelm {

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
    QString id = locale;
    id.replace(QLatin1Char('_'), QLatin1Char('-'));
    return locales().contains(id, Qt::CaseInsensitive);
}

std::shared_ptr<SpeechRecognitionTask> RemoteOnlySpeechRecognizer::recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                                   SpeechRecognitionTask::Handler handler,
                                                                                   QObject* context)
{
    if (request) {
        auto channel = request->channel();
        std::lock_guard lock(channel->mutex);
        channel->discardAudio = true;
        channel->buffers.clear();
    }
    return std::make_shared<SpeechRecognitionTask>(std::move(handler), context);
}

} // namespace zelm
