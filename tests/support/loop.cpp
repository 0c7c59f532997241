/*
 * Runs a built application's loop on a thread of its own. The constructor builds the app and runs
 * the loop on that thread, and blocks until the loop is ready, the build has failed or the loop
 * has ended. Recorded events are kept under mutex_, and received first waits for the loop to catch
 * up. finish, or the destructor, ends the loop and joins the thread.
 */
#include "loop.hpp"

#include <memory>

#include "wait.hpp"

namespace support {

LoopApp::LoopApp(fw::Builder builder, fw::Context context, std::vector<std::string> recorded) {
    std::promise<void> ready;
    std::promise<int> exit;
    exit_ = exit.get_future();
    thread_ =
        std::thread([&, builder = std::move(builder), context = std::move(context), exit = std::move(exit)]() mutable {
            bool announced = false;
            // announced makes sure the ready promise is set only once, by whichever comes first:
            // build failure, the Ready event or the end of the loop.
            auto announce = [&] {
                if (!announced) ready.set_value();
                announced = true;
            };
            auto app = builder.build(std::move(context));
            if (!app) {
                build_error_ = app.error().message;
                announce();
                // With no app_ to stop, finish just takes this -1 and joins the thread.
                exit.set_value(-1);
                return;
            }
            app_.emplace(app->handle());
            // Before the loop starts, so before anything the set-up hook starts can send.
            for (const auto& name : recorded)
                app->handle().listen(name, [this, name](const fw::Json& payload) {
                    std::lock_guard lock(mutex_);
                    events_.push_back({name, {payload, Clock::now()}});
                });
            int code = app->run_return([&](const fw::AppHandle&, fw::RunEvent& event) {
                if (event.kind() == fw::RunEvent::Kind::Ready) announce();
            });
            announce();
            exit.set_value(code);
        });
    ready.get_future().wait();
}

LoopApp::~LoopApp() { finish(); }

int LoopApp::finish() {
    if (finished_) return code_;
    finished_ = true;
    // Exit is requested only from a loop that has not already ended; finished_ makes later calls
    // return the stored code.
    if (app_ && exit_.wait_for(0s) != std::future_status::ready) app_->exit(0);
    code_ = exit_.get();
    thread_.join();
    return code_;
}

std::optional<int> LoopApp::wait_exit(Clock::duration timeout) {
    // On timeout, nothing is returned and the loop keeps running.
    if (!finished_ && exit_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return finish();
}

void LoopApp::catch_up() {
    if (!app_ || finished_) return;
    auto reached = std::make_shared<std::promise<void>>();
    auto done = reached->get_future();
    // The shared_ptr keeps the promise alive for the dispatched task even if this wait gives up
    // and returns early.
    app_->dispatch([reached] { reached->set_value(); });
    // A loop that has ended runs nothing more.
    while (done.wait_for(10ms) != std::future_status::ready)
        if (exit_.wait_for(0s) == std::future_status::ready) return;
}

std::vector<Received> LoopApp::received(const std::string& event) {
    // Whatever was sent before this call is delivered first.
    catch_up();
    std::lock_guard lock(mutex_);
    std::vector<Received> out;
    for (const auto& [name, r] : events_)
        if (name == event) out.push_back(r);
    return out;
}

std::vector<fw::Json> LoopApp::events(const std::string& event) {
    std::vector<fw::Json> out;
    for (auto& r : received(event)) out.push_back(std::move(r.payload));
    return out;
}

bool LoopApp::wait_for_events(const std::string& event, std::size_t n, Clock::duration timeout) {
    return wait_until([&] { return received(event).size() >= n; }, timeout);
}

fw::Json LoopApp::call(const std::string& cmd, fw::Json args) {
    // Every call uses id 1; the reply is produced on the loop thread through on_loop.
    std::string envelope = fw::Json{{"id", 1}, {"cmd", cmd}, {"args", std::move(args)}}.dump();
    std::string reply =
        on_loop([&] { return fw::testing::call_from_page(app(), "main", "app://localhost", envelope); });
    return fw::Json::parse(reply);
}

}  // namespace support
