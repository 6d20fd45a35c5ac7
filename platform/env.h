// The environment: the one interface through which the system's code reaches
// the operating system's services: the clock, and the file system under the
// files, folders and locks of platform/file.h and platform/folder.h
// (platform/file_system.h), so that a test can put any service in a state
// of its choosing.
//
// Env::Default() is the environment in force: the operating system's own
// (SystemEnv), unless a test has put another in place with
// ScopedEnvForTesting. The free functions of platform/clock.h, file.h and
// folder.h go through it, so that the rest of the code needs no Env at hand.
#ifndef ZELB_PLATFORM_ENV_H_
#define ZELB_PLATFORM_ENV_H_

#include <cstdint>

#include "platform/clock.h"

namespace platform {

class FileSystem;

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The environment in force: the operating system's, or the one a
  // ScopedEnvForTesting has put in place. Never fails.
  static Env& Default();

  // The local date and time of one moment.
  virtual DateTime LocalDateTime() = 0;

  // The time of the wall clock in whole seconds since 1970-01-01 UTC, for
  // moments kept in files (when a deposit falls due).
  virtual int64_t SecondsSinceEpoch() = 0;

  // Lets |seconds| pass in one wait that uses no processor time and goes on
  // after a signal. A duration of 0 or less returns at once.
  virtual void SleepSeconds(int64_t seconds) = 0;

  // The file system that the files of the working folder are on. Never
  // fails; it lives as long as the Env.
  virtual FileSystem& Files() = 0;
};

// Puts |env| in force as Env::Default() for the object's life, then the one
// in force before. |env| must outlive it. Scopes nest, and are meant to
// begin and end while the process runs one thread.
class ScopedEnvForTesting {
 public:
  explicit ScopedEnvForTesting(Env* env);
  ScopedEnvForTesting(const ScopedEnvForTesting&) = delete;
  ScopedEnvForTesting& operator=(const ScopedEnvForTesting&) = delete;
  ~ScopedEnvForTesting();

 private:
  Env* const previous_;
};

}  // namespace platform

#endif  // ZELB_PLATFORM_ENV_H_
