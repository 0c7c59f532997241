// An event loop without a display: windows and trays exist as state only.
// Used by tests and tools; the rules above it are the same as with GTK.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app_core.hpp"
#include "headless.hpp"

namespace fw::detail {

namespace {

// Runs dispatched callbacks one at a time, in queue order, on the thread that calls run; dispatch
// and quit may be called from any thread.
class HeadlessRuntime : public Runtime {
public:
    Result<void> init() override { return success(); }

    void dispatch(std::function<void()> f) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(f));
        }
        cv_.notify_one();
    }

    void run(std::function<void()> on_ready) override {
        // on_ready runs on the loop's thread before any queued callback.
        on_ready();
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock lock(mutex_);
                // Wakes for work or for quit; with quit set, callbacks already queued still run,
                // and the loop returns only once the queue is empty.
                cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
                if (queue_.empty()) return;
                f = std::move(queue_.front());
                queue_.pop_front();
            }
            // Called without the lock held, so the callback may itself dispatch or quit without
            // deadlocking.
            f();
            std::lock_guard lock(mutex_);
            if (quit_ && queue_.empty()) return;
        }
    }

    void quit() override {
        std::lock_guard lock(mutex_);
        quit_ = true;
        cv_.notify_one();
    }

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowConfig& config, AppCore&,
                                                         WindowSink sink) override {
        auto w = std::make_unique<HeadlessWindow>();
        // Only visibility is taken from the config; the app core is not used.
        w->visible = config.visible;
        w->sink = std::move(sink);
        return std::unique_ptr<WindowBackend>(std::move(w));
    }

    Result<std::unique_ptr<TrayBackend>> create_tray(const TrayAttributes&, TraySink) override {
        return std::unique_ptr<TrayBackend>(std::make_unique<HeadlessTray>());
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
};

}  // namespace

std::unique_ptr<Runtime> make_headless_runtime() { return std::make_unique<HeadlessRuntime>(); }

}  // namespace fw::detail
