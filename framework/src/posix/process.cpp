// Child processes on POSIX: fork + exec with a piped stdout, waitid(WNOHANG)
// to poll, SIGKILL to its process group to terminate. A started child leads a
// group of its own, which ends with it whether it is killed or ends by itself,
// and gets SIGKILL when the thread that started it ends, so none outlives the
// shell; a program started to run on its own does not. Children the caller
// lets go are reaped in the background so that none stays a zombie.
#include "framework/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "os_error.hpp"
#include "posix/reaper.hpp"
#include "process_impl.hpp"

extern char** environ;

namespace fw::process {

namespace {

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

// Signals the child must not take over from the shell: handlers installed
// here (the loop's signal sources among them) go back to the default, as
// exec would do, before the child's mask is lifted.
void reset_signal_handlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction sa {};
        if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN && sa.sa_handler != SIG_DFL) {
            sa.sa_handler = SIG_DFL;
            sa.sa_flags = 0;
            sigaction(sig, &sa, nullptr);
        }
    }
}

[[noreturn]] void report_and_exit(int report_fd) {
    int err = errno;
    (void)!write(report_fd, &err, sizeof err);
    _exit(127);
}

// Only async-signal-safe calls between fork and exec: the parent has threads.
[[noreturn]] void run_child(const char* program, char* const* argv, int stdout_fd, int report_fd, pid_t parent,
                            bool ends_with_parent, const sigset_t& mask) {
    if (ends_with_parent) {
        // The leader of a group of its own, so that ending the group ends
        // whatever the child starts too.
        if (setpgid(0, 0) == -1) report_and_exit(report_fd);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) == -1) report_and_exit(report_fd);
        // The parent may have ended before the signal was armed.
        if (getppid() != parent) _exit(127);
    }
    if (stdout_fd >= 0 && dup2(stdout_fd, STDOUT_FILENO) == -1) report_and_exit(report_fd);
    reset_signal_handlers();
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(program, argv, environ);
    report_and_exit(report_fd);
}

// fork + exec rather than posix_spawn, which cannot arm the parent-death
// signal. The exec's failure comes back through a close-on-exec pipe.
Result<pid_t> start(const std::string& program, const std::string& argv0, const std::vector<std::string>& args,
                    int stdout_fd, bool ends_with_parent) {
    if (auto r = detail::Reaper::instance().start(); !r) return r.error();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) == -1) return os_error(errno);
    const pid_t parent = getpid();
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        run_child(program.c_str(), argv.data(), stdout_fd, report[1], parent, ends_with_parent, old);
    }
    int fork_errno = errno;
    // The group exists before this returns, whether or not the child has run
    // yet; once it has exec'd this fails harmlessly.
    if (pid > 0 && ends_with_parent) (void)setpgid(pid, pid);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(report[1]);
    if (pid == -1) {
        close(report[0]);
        return os_error(fork_errno);
    }
    int child_errno = 0;
    ssize_t n;
    do n = ::read(report[0], &child_errno, sizeof child_errno);
    while (n == -1 && errno == EINTR);
    close(report[0]);
    if (n <= 0) return pid;
    // The child never ran the program: reap it here, it is ours alone.
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {}
    return os_error(child_errno);
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

// ---- PipeReader ----

struct PipeReader::Impl {
    int fd;
    explicit Impl(int f) : fd(f) {}
    ~Impl() { close(fd); }
};

void PipeReader::Release::operator()(Impl* impl) const noexcept { delete impl; }

// ---- Child ----

struct Child::Impl : detail::Reaper::Node {
    std::optional<PipeReader> out;
    std::optional<int> exit_code;
};

void Child::Release::operator()(Impl* impl) const noexcept {
    std::unique_ptr<Impl> child(impl);
    child->out.reset();
    if (!child->exit_code) detail::Reaper::instance().adopt(std::move(child));
}

namespace detail {

std::string system_message_impl(int code) { return std::system_category().message(code); }

Result<std::size_t> read_impl(PipeReader::Impl& pipe, std::span<std::uint8_t> buf) {
    for (;;) {
        ssize_t n = ::read(pipe.fd, buf.data(), buf.size());
        if (n >= 0) return std::size_t(n);
        if (errno != EINTR) return os_error(errno);
    }
}

std::optional<PipeReader> take_stdout_impl(Child::Impl& child) { return std::exchange(child.out, std::nullopt); }

Result<std::optional<int>> try_wait_impl(Child::Impl& child) {
    if (child.exit_code) return child.exit_code;
    // Looked at without reaping first: until the reap the ended child holds
    // its group's id, so what it started can be ended without hitting a
    // stranger that took the id since.
    siginfo_t info{};
    int r;
    do r = waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (r == -1 && errno == EINTR);
    if (r == -1) return os_error(errno);
    if (info.si_pid == 0) return std::optional<int>();
    if (::kill(-child.pid, SIGKILL) == -1 && errno != ESRCH) return os_error(errno);
    int status = 0;
    pid_t reaped;
    do reaped = waitpid(child.pid, &status, 0);
    while (reaped == -1 && errno == EINTR);
    if (reaped == -1) return os_error(errno);
    child.exit_code = exit_code_of(status);
    return child.exit_code;
}

Result<void> kill_impl(Child::Impl& child) {
    if (child.exit_code) return success();
    // An ended but unreaped child still holds its pid and its group's id, so
    // this never hits a stranger. The group takes whatever the child started.
    if (::kill(-child.pid, SIGKILL) == -1 && errno != ESRCH) return os_error(errno);
    // A child that left its group is still ended itself.
    if (::kill(child.pid, SIGKILL) == -1 && errno != ESRCH) return os_error(errno);
    child.killed = true;
    return success();
}

std::int64_t id_impl(const Child::Impl& child) { return child.pid; }

Result<Child> spawn_impl(const Command& command) {
    const std::string& program = command.program.native();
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
    auto pid = start(program, program, command.args, fds[1], true);
    if (fds[1] >= 0) close(fds[1]);
    if (!pid) {
        if (fds[0] >= 0) close(fds[0]);
        return pid.error();
    }
    std::unique_ptr<Child::Impl, Child::Release> impl(new Child::Impl);
    impl->pid = pid.value();
    if (fds[0] >= 0)
        impl->out.emplace(std::unique_ptr<PipeReader::Impl, PipeReader::Release>(new PipeReader::Impl(fds[0])));
    return Child(std::move(impl));
}

// The shell's search for a program given by name: a name with a slash is a
// path; otherwise each folder of PATH in turn, an empty entry meaning ".".
std::optional<std::filesystem::path> find_program_impl(const std::string& name) {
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

Result<void> spawn_detached_impl(const std::filesystem::path& program, const std::string& name,
                                 const std::vector<std::string>& args) {
    // argv[0] is the name as given, as a shell would pass it.
    auto pid = start(program.native(), name, args, -1, false);
    if (!pid) return pid.error();
    auto node = std::make_unique<Reaper::Node>();
    node->pid = pid.value();
    Reaper::instance().adopt(std::move(node));
    return success();
}

bool is_absolute_impl(const std::string& path) { return !path.empty() && path.front() == '/'; }

Result<bool> is_directory_impl(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == -1) return os_error(errno);
    return S_ISDIR(st.st_mode);
}

int not_a_directory_impl() { return ENOTDIR; }

// An absolute path begins with "/", so the opener never reads it as an option.
Result<void> spawn_opener_impl(const std::filesystem::path& program, const std::string& name,
                               const std::string& folder) {
    return spawn_detached_impl(program, name, {folder});
}

}  // namespace detail

}  // namespace fw::process
