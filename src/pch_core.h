#pragma once
// Precompiled for every target; only stable, widely used headers belong here.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtNetwork>
#include <QCoroTask>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
