// pthreads on Linux and on mingw-w64's posix thread model alike: std::thread
// cannot set a stack size.
#include "framework/thread.hpp"

#include <pthread.h>

#include <cstring>

#include "os_error.hpp"

namespace fw {

namespace {
struct Job {
    std::string name;
    std::function<void()> f;
};

void* body(void* arg) {
    auto* job = static_cast<Job*>(arg);
#if defined(__linux__)
    pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
#endif
    job->f();
    return nullptr;
}
}  // namespace

Result<void> run_on_thread(const std::string& name, std::size_t stack_size, std::function<void()> f) {
    Job job{name, std::move(f)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, body, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return os_error(rc);
    pthread_join(thread, nullptr);
    return success();
}

}  // namespace fw
