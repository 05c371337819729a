/*
 * Adapts the dictation view model to the engine interface by forwarding calls to it and relaying
 * its change signals. The model is held through a QPointer, so once it is destroyed the queries
 * return neutral values and the commands do nothing.
 */
#include "desktop/dictation_engine.h"

#include "dictation/note_dictation_view_model.h"

namespace zelm {

NoteDictationEngine::NoteDictationEngine(NoteDictationViewModel* model, QObject* parent)
    : DictationEngine(parent)
    , m_model(model)
{
    if (!model)
        return;
    connect(model, &NoteDictationViewModel::audioLevelChanged, this, &DictationEngine::audioLevelChanged);
    connect(model, &NoteDictationViewModel::phaseChanged, this, &DictationEngine::phaseChanged);
    connect(model, &NoteDictationViewModel::errorMessageChanged, this, &DictationEngine::errorMessageChanged);
    // Both text signals feed the one transcript signal; a listener rereads liveTranscript() rather
    // than learning which part changed.
    connect(model, &NoteDictationViewModel::committedTextChanged, this, &DictationEngine::liveTranscriptChanged);
    connect(model, &NoteDictationViewModel::rawTranscriptChanged, this, &DictationEngine::liveTranscriptChanged);
}

void NoteDictationEngine::prepare()
{
    if (m_model)
        m_model->prepare();
}

QCoro::Task<void> NoteDictationEngine::start()
{
    // The guarded copy lives in the coroutine's frame, so no member of this adapter is read after
    // the first suspension.
    QPointer<NoteDictationViewModel> model = m_model;
    if (model)
        co_await model->start();
}

void NoteDictationEngine::cancel()
{
    if (m_model)
        m_model->cancel();
}

QCoro::Task<QString> NoteDictationEngine::finish(QString precedingText, HostAppContext context)
{
    QPointer<NoteDictationViewModel> model = m_model;
    // Without a model there is nothing to deliver, which callers see as an ordinary empty
    // dictation.
    if (!model)
        co_return QString();
    co_return co_await model->finish(std::move(precedingText), context);
}

std::optional<QString> NoteDictationEngine::errorMessage() const
{
    return m_model ? m_model->errorMessage() : std::nullopt;
}

float NoteDictationEngine::audioLevel() const
{
    return m_model ? m_model->audioLevel() : 0.0f;
}

DictationEngine::Phase NoteDictationEngine::phase() const
{
    return m_model ? m_model->phase() : Phase::idle;
}

QString NoteDictationEngine::liveTranscript() const
{
    return m_model ? m_model->liveTranscript() : QString();
}

} // namespace zelm
