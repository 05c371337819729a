#pragma once

#include <QCoroTask>

namespace zelm {

// Microphone and speech-recognition access. This platform asks the user for neither, so the
// system provider grants both; the fake can refuse.
class PermissionProvider {
public:
    virtual ~PermissionProvider() = default;
    virtual QCoro::Task<bool> requestMicrophonePermission() = 0;
    virtual QCoro::Task<bool> requestSpeechRecognitionPermission() = 0;

    static PermissionProvider& system();
};

class SystemPermissionProvider : public PermissionProvider {
public:
    QCoro::Task<bool> requestMicrophonePermission() override { co_return true; }
    QCoro::Task<bool> requestSpeechRecognitionPermission() override { co_return true; }
};

class FakePermissionProvider : public PermissionProvider {
public:
    enum class Request { Microphone, SpeechRecognition };

    void setMicrophoneGranted(bool granted) { m_microphone = granted; }
    void setSpeechRecognitionGranted(bool granted) { m_speech = granted; }
    // Requests in the order they were made.
    const QList<Request>& requests() const { return m_requests; }

    QCoro::Task<bool> requestMicrophonePermission() override
    {
        m_requests.append(Request::Microphone);
        co_return m_microphone;
    }
    QCoro::Task<bool> requestSpeechRecognitionPermission() override
    {
        m_requests.append(Request::SpeechRecognition);
        co_return m_speech;
    }

private:
    bool m_microphone = true;
    bool m_speech = true;
    QList<Request> m_requests;
};

} // namespace zelm
