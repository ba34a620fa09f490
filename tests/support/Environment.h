#pragma once
// An environment variable set for as long as the object lives, free of Qt,
// for tests that also run on Windows; then what was there before is put
// back. Values are bytes on POSIX and UTF-8 on Windows, where the program
// reads the variables as UTF-16.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace velmoria::testing {

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* prior = std::getenv(name)) {
            prior_ = prior;
        }
        Set(value);
    }
    ~ScopedVariable() {
        if (prior_) {
            Set(*prior_);
        } else {
#ifdef _WIN32
            ::_wputenv_s(Wide(name_).c_str(), L"");
#else
            ::unsetenv(name_);
#endif
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::string& value) {
#ifdef _WIN32
        ::_wputenv_s(Wide(name_).c_str(), Wide(value).c_str());
#else
        ::setenv(name_, value.c_str(), 1);
#endif
    }
#ifdef _WIN32
    static std::wstring Wide(const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
    }
#endif

    const char* name_;
    std::optional<std::string> prior_;
};

} // namespace velmoria::testing
