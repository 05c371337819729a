#pragma once

#include "onboarding/onboarding_dictation_demo.h"

#include <functional>

namespace zelm {

class AccessibilityTrust;
class AccountStore;
class AppSettings;
class DailyNotificationScheduler;
class TimerScheduler;
class UserNotificationCenter;

// What the onboarding's steps stand on; tests build their own.
struct OnboardingServices {
    AppSettings* settings = nullptr;
    AccessibilityTrust* trust = nullptr;
    // Push-to-talk's start and its Accessibility request (MacPushToTalk::shared()).
    std::function<void()> startPushToTalk;
    std::function<void()> requestAccessibility;
    AccountStore* account = nullptr;
    DailyNotificationScheduler* scheduler = nullptr;
    UserNotificationCenter* notifications = nullptr;
    // What the steps' polls run on; none means real timers.
    TimerScheduler* timers = nullptr;
    OnboardingDictationDemo::Services demo;

    // The process's own services around `settings`.
    static OnboardingServices production(AppSettings& settings);
};

} // namespace zelm
