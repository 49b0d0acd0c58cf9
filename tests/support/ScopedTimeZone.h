#pragma once
// TScopedTimeZone: sets TZ (and calls tzset) for the life of the object, then puts the old
// value back. Not thread-safe: for tests that run no other threads meanwhile.

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace brindle::test {

class TScopedTimeZone {
 public:
  explicit TScopedTimeZone(const char* zone) {
    if (const char* old = ::getenv("TZ"); old != nullptr) FSaved = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TScopedTimeZone() {
    if (FSaved) {
      ::setenv("TZ", FSaved->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  TScopedTimeZone(const TScopedTimeZone&) = delete;
  TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

 private:
  std::optional<std::string> FSaved;
};

}  // namespace brindle::test
