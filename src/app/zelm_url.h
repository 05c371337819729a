#pragma once

#include <QString>

#include <optional>

namespace zelm {

// The host of a "zelm" URL read from its text as it was opened, or nothing for any other URL.
// The scheme must be exactly "zelm" and is compared case-sensitively, as the host is by the
// callers: QUrl lower-cases both, which would let "ZELM://SETTINGS" through. Path, query and
// fragment are never read; user info and a port are not part of the host.
std::optional<QString> zelmUrlHost(const QString& text);

} // namespace zelm
