// Child processes on POSIX: posix_spawn with a piped stdout, waitpid(WNOHANG)
// to poll, SIGKILL to terminate. Children the caller lets go are reaped in the
// background so that none stays a zombie.
#include "framework/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "posix/reaper.hpp"

extern char** environ;

namespace fw::process {

namespace {

Error os_error(int code) {
    Error e = fail(describe_os_error(code));
    e.os_code = code;
    return e;
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The shell's standard descriptors must stay where they are; a pipe end that
// landed on one of them (because it was closed) is moved out of the way.
int above_standard_fds(int fd) {
    if (fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

Result<pid_t> start(const std::string& program, const std::string& argv0, const std::vector<std::string>& args,
                    int stdout_fd) {
    if (auto r = detail::Reaper::instance(); !r) return r.error();
    FileActions fa;
    if (stdout_fd >= 0) {
        if (int rc = posix_spawn_file_actions_adddup2(&fa.actions, stdout_fd, STDOUT_FILENO)) return os_error(rc);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (int rc = posix_spawn(&pid, program.c_str(), &fa.actions, nullptr, argv.data(), environ)) return os_error(rc);
    return pid;
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The shell's search for a program given by name: a name with a slash is a
// path; otherwise each folder of PATH in turn, an empty entry meaning ".".
std::optional<std::string> find_program(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? std::optional(name) : std::nullopt;
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = path.find(':', begin);
        std::string dir = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string::npos) return std::nullopt;
        begin = end + 1;
    }
}

}  // namespace

std::string describe_os_error(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// ---- PipeReader ----

struct PipeReader::Impl {
    int fd;
    explicit Impl(int f) : fd(f) {}
    ~Impl() { close(fd); }
};

PipeReader::PipeReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeReader::PipeReader(PipeReader&&) noexcept = default;
PipeReader& PipeReader::operator=(PipeReader&&) noexcept = default;
PipeReader::~PipeReader() = default;

Result<std::size_t> PipeReader::read(std::span<std::uint8_t> buf) {
    if (!impl_) return fail("pipe already closed");
    for (;;) {
        ssize_t n = ::read(impl_->fd, buf.data(), buf.size());
        if (n >= 0) return std::size_t(n);
        if (errno != EINTR) return os_error(errno);
    }
}

// ---- Child ----

struct Child::Impl : detail::Reaper::Node {
    std::optional<PipeReader> out;
    std::optional<int> exit_code;
};

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Child released(std::move(*this));
        impl_ = std::move(other.impl_);
    }
    return *this;
}

Child::~Child() {
    if (!impl_) return;
    impl_->out.reset();
    if (!impl_->exit_code) detail::Reaper::adopt(std::move(impl_));
}

std::optional<PipeReader> Child::take_stdout() {
    if (!impl_) return std::nullopt;
    return std::exchange(impl_->out, std::nullopt);
}

Result<std::optional<int>> Child::try_wait() {
    if (!impl_) return fail("no child process");
    if (impl_->exit_code) return impl_->exit_code;
    int status = 0;
    pid_t r;
    do r = waitpid(impl_->pid, &status, WNOHANG);
    while (r == -1 && errno == EINTR);
    if (r == -1) return os_error(errno);
    if (r == 0) return std::optional<int>();
    impl_->exit_code = exit_code_of(status);
    return impl_->exit_code;
}

Result<void> Child::kill() {
    if (!impl_) return fail("no child process");
    if (impl_->exit_code) return success();
    // An ended but unreaped child still holds its pid, so this never hits a stranger.
    if (::kill(impl_->pid, SIGKILL) == -1 && errno != ESRCH) return os_error(errno);
    impl_->killed = true;
    return success();
}

std::int64_t Child::id() const { return impl_ ? impl_->pid : -1; }

// ---- starting ----

Result<Child> spawn(const Command& command) {
    std::string program = command.program.string();
    if (has_nul(program)) return fail("nul byte found in provided data");
    for (const auto& a : command.args)
        if (has_nul(a)) return fail("nul byte found in provided data");

    int fds[2] = {-1, -1};
    if (command.pipe_stdout) {
        if (pipe2(fds, O_CLOEXEC) == -1) return os_error(errno);
        fds[0] = above_standard_fds(fds[0]);
        fds[1] = above_standard_fds(fds[1]);
        if (fds[0] < 0 || fds[1] < 0) {
            int err = errno;
            if (fds[0] >= 0) close(fds[0]);
            if (fds[1] >= 0) close(fds[1]);
            return os_error(err);
        }
    }
    auto pid = start(program, program, command.args, fds[1]);
    if (fds[1] >= 0) close(fds[1]);
    if (!pid) {
        if (fds[0] >= 0) close(fds[0]);
        return pid.error();
    }
    auto impl = std::make_unique<Child::Impl>();
    impl->pid = pid.value();
    if (fds[0] >= 0) impl->out.emplace(std::make_unique<PipeReader::Impl>(fds[0]));
    return Child(std::move(impl));
}

Result<void> spawn_detached(const std::string& name, const std::vector<std::string>& args) {
    if (has_nul(name)) return fail("nul byte found in provided data");
    for (const auto& a : args)
        if (has_nul(a)) return fail("nul byte found in provided data");
    auto program = find_program(name);
    if (!program) return fail("program not found");
    // argv[0] is the name as given, as a shell would pass it.
    auto pid = start(*program, name, args, -1);
    if (!pid) return pid.error();
    auto node = std::make_unique<detail::Reaper::Node>();
    node->pid = pid.value();
    detail::Reaper::adopt(std::move(node));
    return success();
}

}  // namespace fw::process
