#pragma once
// Precompiled for the libraries that do not draw; only stable, widely used headers belong here.
// QtWidgets stays out, so a widget used below the drawing layers fails to compile.
#include <QtCore>
#include <QtGui>
#include <QtNetwork>
#include <QCoroTask>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
