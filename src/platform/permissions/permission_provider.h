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

} // namespace zelm
