/*
 * Defines the logging categories once for the whole program, each under a fixed name.
 */
#include "platform/logging/logging.h"

namespace zelm {

Q_LOGGING_CATEGORY(lcSignIn, "app.Zelm.signin")
Q_LOGGING_CATEGORY(lcSync, "app.Zelm.sync")
Q_LOGGING_CATEGORY(lcClipboard, "app.Zelm.clipboard")
Q_LOGGING_CATEGORY(lcKeys, "app.Zelm.keys")

} // namespace zelm
