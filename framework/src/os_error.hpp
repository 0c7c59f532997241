#pragma once
// An operating-system error as a framework error: the system's text for the
// number, and the number itself for callers that tell errors apart.
#include "framework/process.hpp"
#include "framework/result.hpp"

namespace fw {

inline Error os_error(int code) {
    Error e = fail(process::describe_os_error(code));
    e.os_code = code;
    return e;
}

}  // namespace fw
