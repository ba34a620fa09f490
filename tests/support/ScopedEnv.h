#pragma once
// ScopedVariable (tests/support/Environment.h) for tests that hold their
// values as Qt's bytes: an environment variable set for as long as the
// object lives, then what was there before put back.

#include "tests/support/Environment.h"

#include <QByteArray>

namespace velmoria::testing {

class ScopedEnv : public ScopedVariable {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : ScopedVariable(name, value.toStdString()) {}
};

} // namespace velmoria::testing
