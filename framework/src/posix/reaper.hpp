#pragma once
// One background thread that reaps the children nobody waits for any more.
#include <sys/types.h>

#include <memory>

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

    // Starts the thread once; a child may only be started after this succeeded.
    static Result<void> instance();
    // Takes the child over; it is freed once its process has been reaped.
    // Allocates nothing, so that it can run in a destructor under a lock.
    static void adopt(std::unique_ptr<Node> node) noexcept;
};

// Reaps the killed children, waiting a moment at most; also run at exit.
void reap_killed_before_exit();

}  // namespace fw::process::detail
