#pragma once

#include "dictation/note_dictation_view_model.h"
#include "settings/host_app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace zelm {

// What push-to-talk and the note editor need of a dictation engine, so they can be driven
// without audio.
class DictationEngine : public QObject {
    Q_OBJECT
public:
    using Phase = NoteDictationViewModel::Phase;

    using QObject::QObject;
    ~DictationEngine() override = default;

    // Readies what the first start would otherwise wait for, without opening the microphone.
    virtual void prepare() {}
    // Returns once the engine records or has failed (see errorMessage).
    virtual QCoro::Task<void> start() = 0;
    virtual void cancel() = 0;
    // Ends the dictation and returns the text to deliver, possibly empty.
    virtual QCoro::Task<QString> finish(QString precedingText, HostAppContext context) = 0;
    virtual std::optional<QString> errorMessage() const = 0;
    virtual float audioLevel() const = 0;
    virtual Phase phase() const = 0;
    // The words heard so far in the running dictation.
    virtual QString liveTranscript() const = 0;

Q_SIGNALS:
    void audioLevelChanged();
    void phaseChanged();
    void errorMessageChanged();
    void liveTranscriptChanged();
};

// The real engine behind the interface.
class NoteDictationEngine : public DictationEngine {
    Q_OBJECT
public:
    // Does not take ownership; the view model must outlive this adapter or be parented to it.
    explicit NoteDictationEngine(NoteDictationViewModel* model, QObject* parent = nullptr);

    void prepare() override;
    QCoro::Task<void> start() override;
    void cancel() override;
    QCoro::Task<QString> finish(QString precedingText, HostAppContext context) override;
    std::optional<QString> errorMessage() const override;
    float audioLevel() const override;
    Phase phase() const override;
    QString liveTranscript() const override;

    NoteDictationViewModel* model() const { return m_model; }

private:
    QPointer<NoteDictationViewModel> m_model;
};

} // namespace zelm
