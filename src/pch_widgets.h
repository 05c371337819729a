#pragma once
// Precompiled for the libraries that draw, their tests and the program.
#include "pch_core.h"
#include <QtWidgets>
