/*
 * Reaps adopted child processes on one detached thread that polls waitpid without blocking,
 * walking a singly linked list of nodes under one mutex. Polling starts at 5 ms, doubles up to 500
 * ms while nothing new arrives, and resets whenever a node is adopted; with an empty list the
 * thread sleeps until one is. At exit, a registered handler keeps reaping for up to one second
 * while any killed child is still listed.
 */
#include "posix/reaper.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "framework/process.hpp"
#include "os_error.hpp"

namespace fw::process::detail {

namespace {

using namespace std::chrono_literals;
// A killed child is gone within milliseconds; an opener may take its time.
constexpr auto kFirstPoll = 5ms;
constexpr auto kSlowestPoll = 500ms;
// Where nobody reaps orphans, a child killed just before exit would stay a
// zombie; exit waits this long at most for the killed ones.
constexpr auto kExitGrace = 1000ms;

void reap_at_exit() { Reaper::instance().reap_killed_before_exit(); }

}  // namespace

// Never destroyed: the thread runs until the process ends.
Reaper& Reaper::instance() {
    // Heap-allocated and never deleted, so no static destructor runs while the detached thread
    // still uses it.
    static auto* reaper = new Reaper;
    return *reaper;
}

void Reaper::reap_finished() {
    for (Node** link = &head_; *link;) {
        Node* node = *link;
        pid_t r = waitpid(node->pid, nullptr, WNOHANG);
        // Still running, or interrupted: keep the node and move on. Any other result, an error
        // included, unlinks and frees it.
        if (r == 0 || (r == -1 && errno == EINTR)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        delete node;
    }
}

void Reaper::run() {
    std::unique_lock lock(mutex_);
    auto delay = kFirstPoll;
    for (;;) {
        if (!head_) {
            wake_.wait(lock, [&] { return head_ != nullptr; });
            delay = kFirstPoll;
        } else if (wake_.wait_for(lock, delay, [&] { return adopted_; })) {
            delay = kFirstPoll;
        } else {
            // Timed out with nothing adopted: the delay goes 5, 10, 20 ms and so on, capped at
            // 500.
            delay = std::min<std::chrono::milliseconds>(delay * 2, kSlowestPoll);
        }
        adopted_ = false;
        reap_finished();
    }
}

bool Reaper::any_killed() const {
    for (const Node* n = head_; n; n = n->next)
        if (n->killed) return true;
    return false;
}

void Reaper::reap_killed_before_exit() {
    auto deadline = std::chrono::steady_clock::now() + kExitGrace;
    std::unique_lock lock(mutex_);
    for (;;) {
        reap_finished();
        if (!any_killed() || std::chrono::steady_clock::now() >= deadline) return;
        lock.unlock();
        std::this_thread::sleep_for(1ms);
        lock.lock();
    }
}

Result<void> Reaper::start() {
    std::lock_guard lock(mutex_);
    if (started_) return success();
    try {
        // started_ is set only after the thread exists, so a failed start can be retried.
        std::thread([this] { run(); }).detach();
    } catch (const std::system_error& e) {
        return os_error(e.code().value());
    }
    started_ = true;
    std::atexit(reap_at_exit);
    return success();
}

void Reaper::adopt(std::unique_ptr<Node> node) noexcept {
    {
        std::lock_guard lock(mutex_);
        node->next = head_;
        head_ = node.release();
        adopted_ = true;
    }
    wake_.notify_one();
}

}  // namespace fw::process::detail

namespace fw::process {

void reap_killed_children() { detail::Reaper::instance().reap_killed_before_exit(); }

}  // namespace fw::process
