/*
 * Plain value types handed to handlers: tray pointer input, menu choices, window changes and the
 * application's run stages. WindowEvent and RunEvent each carry a flag that a handler can set to
 * stop a close or an exit. The code that raised the event reads that flag back once the handler
 * has returned.
 */
#pragma once
#include <string>

namespace fw {

struct Position {
    double x = 0, y = 0;
};
struct Rect {
    Position position;
    double width = 0, height = 0;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    std::string id;  // the tray icon's id
    Position position;
    Rect rect;
    MouseButton button = MouseButton::Left;
    ButtonState button_state = ButtonState::Up;
};

struct MenuEvent {
    std::string id;  // the chosen item's id
};

class WindowEvent {
public:
    enum class Kind { CloseRequested, Destroyed, Focused, Blurred, Resized, Moved };
    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    bool is_close_requested() const { return kind_ == Kind::CloseRequested; }
    // Only meaningful for a close request: the window then stays alive.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    Kind kind_;
    // Starts false, and the window sink makes a new WindowEvent for each close request, so each
    // request is decided by its own handler call.
    bool close_prevented_ = false;
};

class RunEvent {
public:
    enum class Kind { Ready, ExitRequested, Exit };
    // code defaults to 0. ExitRequested carries the code given to request_exit, and Exit carries
    // the stored exit code.
    RunEvent(Kind kind, int code = 0) : kind_(kind), code_(code) {}
    Kind kind() const { return kind_; }
    int exit_code() const { return code_; }
    // Only meaningful for ExitRequested.
    void prevent_exit() { exit_prevented_ = true; }
    bool exit_prevented() const { return exit_prevented_; }

private:
    Kind kind_;
    int code_;
    bool exit_prevented_ = false;
};

}  // namespace fw
