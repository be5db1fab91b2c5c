#pragma once
#include <memory>
#include <mutex>

#include "process.hpp"

namespace tellaro {

// The one shared place for the companion child. Start-up, the watchdog and the
// quit sequence all go through its lock.
class CompanionSlot {
 public:
  class Access {
   public:
    explicit Access(CompanionSlot& slot) : lock_(slot.mutex_), child_(slot.child_) {}
    std::unique_ptr<ChildProcess>& child() { return child_; }

   private:
    std::unique_lock<std::mutex> lock_;
    std::unique_ptr<ChildProcess>& child_;
  };

  Access lock() { return Access(*this); }

 private:
  std::mutex mutex_;
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace tellaro
