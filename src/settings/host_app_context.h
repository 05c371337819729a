#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace zelm {

// Where dictated text goes, sent to the polishing endpoint by case name.
enum class HostAppContext { email, messaging, generic };

QString caseName(HostAppContext context);
std::optional<HostAppContext> hostAppContextFromCaseName(const QString& name);

// By exact identifier match, mail clients first; anything else, absent or empty is generic.
HostAppContext hostAppContextForBundleIdentifier(const std::optional<QString>& bundleIdentifier);

const QSet<QString>& mailAppBundleIdentifiers();
const QSet<QString>& messengerBundleIdentifiers();

} // namespace zelm
