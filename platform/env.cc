#include "platform/env.h"

#include <atomic>

#include "platform/system_env.h"

namespace platform {
namespace {

// Made on first use and never destroyed, so that it serves to the last
// moment of the process.
Env* System() {
  static SystemEnv* const system = new SystemEnv;
  return system;
}

std::atomic<Env*>& InForce() {
  static std::atomic<Env*> in_force{System()};
  return in_force;
}

}  // namespace

FileSystem& SystemFiles() {
  static SystemFileSystem* const files = new SystemFileSystem;
  return *files;
}

Env& Env::Default() { return *InForce().load(); }

ScopedEnvForTesting::ScopedEnvForTesting(Env* env) : previous_(InForce().exchange(env)) {}

ScopedEnvForTesting::~ScopedEnvForTesting() { InForce().store(previous_); }

}  // namespace platform
