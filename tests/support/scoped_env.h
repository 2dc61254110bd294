// Environment variables in tests, on POSIX and Windows alike: set or clear
// one, or hold a value for a scope and put the old one back after it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

inline std::optional<std::string> getEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// No value clears the variable. On Windows an empty value clears it too.
inline void setEnv(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
#endif
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value)
      : name_(name), saved_(getEnv(name)) {
    setEnv(name, value);
  }
  ~ScopedEnv() { setEnv(name_.c_str(), saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace testsupport
