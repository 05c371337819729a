#pragma once

#include <QString>

namespace zelm {

// Makes a folder that holds the user's own data: each missing folder of the path is created with
// mode 0700, and the folder itself, when it is ours, loses any group or other access an earlier
// version left it (its files hold notes and schedules). False when it is not a folder afterwards.
bool makePrivateFolder(const QString& path);

} // namespace zelm
