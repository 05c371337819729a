#include "platform/logging/logging.h"

namespace zelm {

Q_LOGGING_CATEGORY(lcSignIn, "app.Zelm.signin")
Q_LOGGING_CATEGORY(lcSync, "app.Zelm.sync")

} // namespace zelm
