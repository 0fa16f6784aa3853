// The module this build made, loaded once through the host library as
// sc5view loads it, for the suites that test the host's reading.  Every
// suite is compiled with SC5FILTER_MODULE_PATH (see add_sc5_test).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "module.h"

inline const sc5host::Module& builtModule() {
  static const sc5host::Module loaded = [] {
    sc5host::Module m;
    std::string error;
    EXPECT_TRUE(sc5host::loadModule(SC5FILTER_MODULE_PATH, m, error)) << error;
    return m;
  }();
  return loaded;
}
