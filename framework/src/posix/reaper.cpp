#include "posix/reaper.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "framework/process.hpp"

namespace fw::process::detail {

namespace {

using namespace std::chrono_literals;
// A killed child is gone within milliseconds; an opener may take its time.
constexpr auto kFirstPoll = 5ms;
constexpr auto kSlowestPoll = 500ms;
// Where nobody reaps orphans, a child killed just before exit would stay a
// zombie; exit waits this long at most for the killed ones.
constexpr auto kExitGrace = 1000ms;

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    Reaper::Node* head = nullptr;
    bool adopted = false;
    bool started = false;
};

// Never destroyed: the thread runs until the process ends.
State& state() {
    static State* s = new State;
    return *s;
}

void reap_finished(State& s) {
    for (Reaper::Node** link = &s.head; *link;) {
        Reaper::Node* node = *link;
        pid_t r = waitpid(node->pid, nullptr, WNOHANG);
        if (r == 0 || (r == -1 && errno == EINTR)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        delete node;
    }
}

void run() {
    State& s = state();
    std::unique_lock lock(s.mutex);
    auto delay = kFirstPoll;
    for (;;) {
        if (!s.head) {
            s.wake.wait(lock, [&] { return s.head != nullptr; });
            delay = kFirstPoll;
        } else if (s.wake.wait_for(lock, delay, [&] { return s.adopted; })) {
            delay = kFirstPoll;
        } else {
            delay = std::min<std::chrono::milliseconds>(delay * 2, kSlowestPoll);
        }
        s.adopted = false;
        reap_finished(s);
    }
}

bool any_killed(const State& s) {
    for (const Reaper::Node* n = s.head; n; n = n->next)
        if (n->killed) return true;
    return false;
}

}  // namespace

void reap_killed_before_exit() {
    State& s = state();
    auto deadline = std::chrono::steady_clock::now() + kExitGrace;
    std::unique_lock lock(s.mutex);
    for (;;) {
        reap_finished(s);
        if (!any_killed(s) || std::chrono::steady_clock::now() >= deadline) return;
        lock.unlock();
        std::this_thread::sleep_for(1ms);
        lock.lock();
    }
}

Result<void> Reaper::instance() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.started) return success();
    try {
        std::thread(run).detach();
    } catch (const std::system_error& e) {
        Error err = fail(describe_os_error(e.code().value()));
        err.os_code = e.code().value();
        return err;
    }
    s.started = true;
    std::atexit(reap_killed_before_exit);
    return success();
}

void Reaper::adopt(std::unique_ptr<Node> node) noexcept {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        node->next = s.head;
        s.head = node.release();
        s.adopted = true;
    }
    s.wake.notify_one();
}

}  // namespace fw::process::detail

namespace fw::process {

void reap_killed_children() {
    detail::reap_killed_before_exit();
}

}  // namespace fw::process
