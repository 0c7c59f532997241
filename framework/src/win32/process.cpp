// Child processes on Windows: CreateProcessW with only standard output piped,
// a wait of time-out 0 to poll, TerminateJobObject to end. Each started child
// runs in a job of its own, which ends it and its own children when it is
// terminated and when this process ends, however it ends.
#include "framework/process.hpp"

#include <utility>

#include "os_error.hpp"
#include "process_impl.hpp"
#include "win32/command_line.hpp"
#include "win32/handle.hpp"
#include "win32/spawn.hpp"
#include "win32/wide.hpp"

namespace fw::process {

namespace {

using win32::Handle;

// An inheritable copy for the child; our own handles stay private, so that
// no other child started meanwhile inherits them.
Handle inheritable(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
    HANDLE dup = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS)) return {};
    return Handle(dup);
}

struct AttributeList {
    std::vector<unsigned char> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data()); }
    ~AttributeList() {
        if (!storage.empty()) DeleteProcThreadAttributeList(get());
    }
};

// A job of the child's own: terminating it ends the child and whatever the
// child started; closing its last handle does the same, which the system does
// when this process ends, however it ends.
Result<Handle> kill_on_close_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get()) return win32::last_error();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return win32::last_error();
    return job;
}

}  // namespace

void reap_killed_children() {}

// ---- PipeReader ----

struct PipeReader::Impl {
    Handle h;
};

void PipeReader::Release::operator()(Impl* impl) const noexcept { delete impl; }

// ---- Child ----

struct Child::Impl {
    Handle process, thread;
    Handle job;  // none for a program started to run on its own
    bool killed = false;
    DWORD pid = 0;
    std::optional<PipeReader> out;
};

void Child::Release::operator()(Impl* impl) const noexcept {
    // Closing the job would end the process: a child let go keeps it open
    // until this process ends and the system closes it.
    if (!impl->killed) (void)impl->job.release();
    delete impl;
}

namespace detail {

Result<std::size_t> read_impl(PipeReader::Impl& pipe, std::span<std::uint8_t> buf) {
    DWORD got = 0;
    DWORD want = buf.size() > MAXDWORD ? MAXDWORD : DWORD(buf.size());
    if (ReadFile(pipe.h.get(), buf.data(), want, &got, nullptr)) return std::size_t(got);
    DWORD err = GetLastError();
    // The writer has closed its end: the end of the output.
    if (err == ERROR_BROKEN_PIPE) return std::size_t(0);
    return os_error(int(err));
}

std::optional<PipeReader> take_stdout_impl(Child::Impl& child) { return std::exchange(child.out, std::nullopt); }

Result<std::optional<int>> try_wait_impl(Child::Impl& child) {
    switch (WaitForSingleObject(child.process.get(), 0)) {
        case WAIT_TIMEOUT: return std::optional<int>();
        case WAIT_OBJECT_0: {
            DWORD code = 0;
            if (!GetExitCodeProcess(child.process.get(), &code)) return win32::last_error();
            return std::optional<int>(int(code));
        }
        default: return win32::last_error();
    }
}

Result<void> kill_impl(Child::Impl& child) {
    // The whole job: the child and every process it started.
    if (child.job.get() && TerminateJobObject(child.job.get(), 1)) {
        child.killed = true;
        return success();
    }
    if (TerminateProcess(child.process.get(), 1)) return success();
    DWORD err = GetLastError();
    // Terminating a process that has already ended is refused; it counts as done.
    if (err == ERROR_ACCESS_DENIED && WaitForSingleObject(child.process.get(), 0) == WAIT_OBJECT_0) return success();
    return os_error(int(err));
}

std::int64_t id_impl(const Child::Impl& child) { return child.pid; }

// ---- starting ----

Result<Child> start(const Command& command, bool ends_with_parent, bool quote_all) {
    const std::wstring& program = command.program.native();

    Handle read_end, child_out;
    if (command.pipe_stdout) {
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, nullptr, 0)) return win32::last_error();
        read_end = Handle(r);
        Handle write_end(w);
        child_out = inheritable(write_end.get());
        if (!child_out.get()) return win32::last_error();
    } else {
        child_out = inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
    }
    // The shell's own standard input and error; none when it has none.
    Handle child_in = inheritable(GetStdHandle(STD_INPUT_HANDLE));
    Handle child_err = inheritable(GetStdHandle(STD_ERROR_HANDLE));

    std::vector<HANDLE> inherited;
    for (const Handle* h : {&child_in, &child_out, &child_err})
        if (h->get()) inherited.push_back(h->get());

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = child_in.get();
    si.StartupInfo.hStdOutput = child_out.get();
    si.StartupInfo.hStdError = child_err.get();

    // The child inherits these handles and no other.
    AttributeList attrs;
    DWORD flags = 0;
    if (!inherited.empty()) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attrs.storage.resize(size);
        if (!InitializeProcThreadAttributeList(attrs.get(), 1, 0, &size)) {
            attrs.storage.clear();
            return win32::last_error();
        }
        if (!UpdateProcThreadAttribute(attrs.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       static_cast<void*>(inherited.data()), inherited.size() * sizeof(HANDLE), nullptr,
                                       nullptr))
            return win32::last_error();
        si.lpAttributeList = attrs.get();
        flags = EXTENDED_STARTUPINFO_PRESENT;
    }

    std::vector<std::wstring> args;
    args.reserve(command.args.size());
    for (const auto& a : command.args) args.push_back(win32::widen(a));
    std::wstring line = win32::command_line(program, args, quote_all);

    Handle job;
    if (ends_with_parent) {
        auto j = kill_on_close_job();
        if (!j) return j.error();
        job = std::move(j).value();
        // Into the job before its first instruction runs.
        flags |= CREATE_SUSPENDED;
    }

    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
                        nullptr, nullptr, &si.StartupInfo, &pi))
        return win32::last_error();
    Handle process(pi.hProcess), thread(pi.hThread);
    if (job.get() && (!AssignProcessToJobObject(job.get(), process.get()) || ResumeThread(thread.get()) == DWORD(-1))) {
        Error e = win32::last_error();
        TerminateProcess(process.get(), 1);
        return e;
    }

    std::unique_ptr<Child::Impl, Child::Release> impl(new Child::Impl);
    impl->process = std::move(process);
    impl->thread = std::move(thread);
    impl->job = std::move(job);
    impl->pid = pi.dwProcessId;
    if (read_end.get())
        impl->out.emplace(
            std::unique_ptr<PipeReader::Impl, PipeReader::Release>(new PipeReader::Impl{std::move(read_end)}));
    return Child(std::move(impl));
}

Result<Child> spawn_impl(const Command& command) { return start(command, true); }

}  // namespace detail

}  // namespace fw::process
