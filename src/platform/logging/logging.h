#pragma once

#include <QLoggingCategory>

namespace zelm {

// "app.Zelm.signin": the browser sign-in.
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)
// "app.Zelm.sync": settings sync and the notes store.
Q_DECLARE_LOGGING_CATEGORY(lcSync)

} // namespace zelm
