#pragma once
// What each platform implements of framework/process.hpp: system calls and
// nothing else. The portable process.cpp checks every input first.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/process.hpp"

namespace fw::process::detail {

// The system's own text for an error number, without the number.
std::string system_message_impl(int code);

Result<std::size_t> read_impl(PipeReader::Impl& pipe, std::span<std::uint8_t> buf);

std::optional<PipeReader> take_stdout_impl(Child::Impl& child);
Result<std::optional<int>> try_wait_impl(Child::Impl& child);
Result<void> kill_impl(Child::Impl& child);
std::int64_t id_impl(const Child::Impl& child);

// The program and arguments hold no nul byte.
Result<Child> spawn_impl(const Command& command);
// The platform's search for a program given by name; the name is not empty
// and holds no nul byte.
std::optional<std::filesystem::path> find_program_impl(const std::string& name);
// Starts the program found for name, to run on its own.
Result<void> spawn_detached_impl(const std::filesystem::path& program, const std::string& name,
                                 const std::vector<std::string>& args);

// Whether the path is absolute by the platform's rules.
bool is_absolute_impl(const std::string& path);
// Whether the path, links followed, names a folder; the system's error when
// it names nothing that can be reached.
Result<bool> is_directory_impl(const std::string& path);
// The system's error number for "not a directory".
int not_a_directory_impl();
// Starts the folder opener found for name with the folder as its one
// argument, written so that the opener cannot read it as an option.
Result<void> spawn_opener_impl(const std::filesystem::path& program, const std::string& name,
                               const std::string& folder);

}  // namespace fw::process::detail
