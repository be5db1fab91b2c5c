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
    explicit Access(CompanionSlot& slot)
        : lock_(slot.mutex_), child_(slot.child_), closed_(slot.closed_) {}
    std::unique_ptr<ChildProcess>& child() { return child_; }
    // Closed by the quit sequence: no companion may be started into it afterwards.
    bool closed() const { return closed_; }
    void close() { closed_ = true; }

   private:
    std::unique_lock<std::mutex> lock_;
    std::unique_ptr<ChildProcess>& child_;
    bool& closed_;
  };

  Access lock() { return Access(*this); }

 private:
  std::mutex mutex_;
  std::unique_ptr<ChildProcess> child_;
  bool closed_ = false;
};

}  // namespace tellaro
