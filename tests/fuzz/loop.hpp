#pragma once
// A headless application whose loop runs on its own thread for the whole
// fuzzing session; each input is handed to the loop and waited for.
#include <future>
#include <optional>
#include <thread>

#include "framework/app.hpp"
#include "framework/testing.hpp"

namespace fuzz {

class Loop {
public:
    Loop(fw::Builder builder, fw::Context context) {
        std::promise<fw::AppHandle> ready;
        auto handle = ready.get_future();
        thread_ = std::thread([&, builder = std::move(builder), context = std::move(context)]() mutable {
            auto app = builder.build(std::move(context));
            if (!app) std::abort();
            app->run_return([&](const fw::AppHandle& h, fw::RunEvent& e) {
                if (e.kind() == fw::RunEvent::Kind::Ready) ready.set_value(h);
            });
        });
        thread_.detach();  // lives until the process ends
        app_.emplace(handle.get());
    }

    const fw::AppHandle& app() const { return *app_; }

    template <class F>
    auto on_loop(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        app_->dispatch([&task] { task(); });
        return result.get();
    }

private:
    std::thread thread_;
    std::optional<fw::AppHandle> app_;
};

}  // namespace fuzz
