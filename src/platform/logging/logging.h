#pragma once

#include <QLoggingCategory>

namespace zelm {

// "app.Zelm.signin": the browser sign-in.
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)
// "app.Zelm.sync": settings sync and the notes store.
Q_DECLARE_LOGGING_CATEGORY(lcSync)
// "app.Zelm.clipboard": writes, loans and what other applications ask of our selections.
Q_DECLARE_LOGGING_CATEGORY(lcClipboard)
// "app.Zelm.keys": the key hub and the keys we synthesise.
Q_DECLARE_LOGGING_CATEGORY(lcKeys)

} // namespace zelm
