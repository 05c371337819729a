/*
 * Answers the two permission requests from booleans set beforehand, both granted by default. One
 * shared list logs the requests, so a test can check which were made, how often and in what order.
 */
#pragma once

#include "platform/permissions/permission_provider.h"

#include <QCoroTask>
#include <QList>

namespace zelm {

class FakePermissionProvider : public PermissionProvider {
public:
    enum class Request { Microphone, SpeechRecognition };

    void setMicrophoneGranted(bool granted) { m_microphone = granted; }
    void setSpeechRecognitionGranted(bool granted) { m_speech = granted; }
    // Requests in the order they were made.
    const QList<Request>& requests() const { return m_requests; }

    QCoro::Task<bool> requestMicrophonePermission() override
    {
        // Logged before answering, so refused and repeated requests appear in the list as well.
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
