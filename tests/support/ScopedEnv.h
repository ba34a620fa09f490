#pragma once
// An environment variable set for as long as the object lives; then what was
// there before is put back, so a later test sees the run's own setting.

#include <QByteArray>
#include <QtGlobal>

namespace velmoria::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), prior_(qgetenv(name)) {
        qputenv(name_, value);
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, prior_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray prior_;
};

} // namespace velmoria::testing
