#pragma once
// One background thread that reaps the children nobody waits for any more.
#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "framework/result.hpp"

namespace fw::process::detail {

class Reaper {
public:
    struct Node {
        virtual ~Node() = default;
        pid_t pid = -1;
        bool killed = false;  // waited for, briefly, before the process exits
        Node* next = nullptr;
    };

    // The one reaper of this process; it reaps once start() has succeeded.
    static Reaper& instance();

    // Starts the reaping thread unless it runs already; a child may only be
    // started after this succeeded.
    Result<void> start();
    // Takes the child over; it is freed once its process has been reaped.
    // Allocates nothing, so that it can run in a destructor under a lock.
    void adopt(std::unique_ptr<Node> node) noexcept;
    // Reaps the killed children, waiting a moment at most; also run at exit.
    void reap_killed_before_exit();

private:
    Reaper() = default;
    void run();
    void reap_finished();
    bool any_killed() const;

    std::mutex mutex_;
    std::condition_variable wake_;
    Node* head_ = nullptr;
    bool adopted_ = false;
    bool started_ = false;
};

}  // namespace fw::process::detail
