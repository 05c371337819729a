/*
 * Checks that an application identifier maps to an email, messaging or generic context, and that
 * the two identifier lists behind the mapping keep their sizes and share no entry.
 */
#include "settings/host_app_context.h"

#include <gtest/gtest.h>

using namespace zelm;

// The match is on the whole string, as it stands. A change of case, a leading space, a suffix such
// as ".beta" or the last part alone all give generic, and so do an empty and an absent identifier.
TEST(HostAppContext, KnownApplicationsByExactIdentifier)
{
    struct Case {
        std::optional<QString> identifier;
        HostAppContext expected;
    };
    const Case cases[] = {
        {QString("com.apple.mail"), HostAppContext::email},
        {QString("org.mozilla.thunderbird"), HostAppContext::email},
        {QString("it.bloop.airmail2-Mac"), HostAppContext::email},
        {QString("com.tinyspeck.slackmacgap"), HostAppContext::messaging},
        {QString("com.tencent.xinWeChat"), HostAppContext::messaging},
        {QString("com.apple.Safari"), HostAppContext::generic},
        {QString("COM.APPLE.MAIL"), HostAppContext::generic},
        {QString("com.apple.Mail"), HostAppContext::generic},
        {QString("com.apple.mail.beta"), HostAppContext::generic},
        {QString(" com.apple.mail"), HostAppContext::generic},
        {QString("thunderbird"), HostAppContext::generic},
        {QString(""), HostAppContext::generic},
        {std::nullopt, HostAppContext::generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostAppContextForBundleIdentifier(c.identifier), c.expected)
            << c.identifier.value_or("<none>").toStdString();
}

TEST(HostAppContext, ListsAreComplete)
{
    // Adding or removing an identifier means changing these totals as well.
    EXPECT_EQ(mailAppBundleIdentifiers().size(), 28);
    EXPECT_EQ(messengerBundleIdentifiers().size(), 27);
    // An identifier in both lists would have two possible contexts.
    EXPECT_FALSE(mailAppBundleIdentifiers().intersects(messengerBundleIdentifiers()));
    EXPECT_EQ(caseName(HostAppContext::messaging), QString("messaging"));
    EXPECT_EQ(hostAppContextFromCaseName("email"), HostAppContext::email);
    // Case names are matched with their case too, and an unknown one gives no value instead of
    // generic.
    EXPECT_FALSE(hostAppContextFromCaseName("Email").has_value());
}
