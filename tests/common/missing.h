#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace zelm::test {

// On CI every service, package and helper a test needs is there by construction, so a test
// that finds one missing is a broken host, not a test to leave out.
inline bool missingIsFailure()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

} // namespace zelm::test

// Leaves a test that cannot run here because something it needs is missing (an X server, the
// session bus, PulseAudio, a package, a helper program): a skip on a developer's machine, a
// failure under CI=true. Streams its reason like a skip:
//     ZELM_SKIP_MISSING() << "flite is not installed";
#define ZELM_SKIP_MISSING()                                                                               \
    return ::testing::internal::AssertHelper(::zelm::test::missingIsFailure()                             \
                                                 ? ::testing::TestPartResult::kFatalFailure              \
                                                 : ::testing::TestPartResult::kSkip,                     \
                                             __FILE__, __LINE__,                                          \
                                             ::zelm::test::missingIsFailure() ? "missing under CI=true"   \
                                                                              : "")                       \
        = ::testing::Message()
