/*
 * Fills the onboarding's service bundle with the process-wide shared objects and the caller's
 * settings. The bundle holds plain pointers and owns none of them, so `settings` must outlive it.
 */
#include "onboarding/onboarding_services.h"

#include "desktop/mac_push_to_talk.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/notifications/user_notification_center.h"
#include "settings/account_store.h"
#include "settings/daily_notification_scheduler.h"

namespace zelm {

OnboardingServices OnboardingServices::production(AppSettings& settings)
{
    OnboardingServices services;
    services.settings = &settings;
    services.trust = &AccessibilityTrust::shared();
    // Push-to-talk is made when first needed: building it opens the key hub.
    services.startPushToTalk = [] { MacPushToTalk::shared().start(); };
    // Here too shared() is reached inside the lambda, so storing the request does not yet build
    // push-to-talk.
    services.requestAccessibility = [] { MacPushToTalk::shared().requestAccessibility(); };
    services.account = &AccountStore::shared();
    services.scheduler = &DailyNotificationScheduler::shared();
    services.notifications = &UserNotificationCenter::shared();
    services.demo = OnboardingDictationDemo::Services::production(settings);
    return services;
}

} // namespace zelm
