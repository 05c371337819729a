#pragma once
// Precompiled for the test executables: what the libraries that draw see, and GoogleTest, which
// every test file includes.
#include "pch_widgets.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
