#pragma once
// The set-up hook and the handlers of window, tray and run events.
#include "framework/app.hpp"
#include "framework/events.hpp"
#include "framework/tray.hpp"
#include "state.hpp"

// Starts the agent, rewrites the log-in start entry, and adds the tray icon
// with its menu.
fw::Result<void> setup_app(fw::AppHandle& app, PortState port, AgentProcessState agent);

// A close request hides the window instead.
void on_close_requested(const fw::Window& window, fw::WindowEvent& event);

// "show" brings back the window "main"; "quit" ends the shell with code 0.
void on_tray_menu(const fw::AppHandle& app, const fw::MenuEvent& event);

// Every press and release on the icon brings back the window "main".
void on_tray_click(const fw::TrayIcon& tray, const fw::TrayIconEvent& event);

// At exit, the agent goes with the shell.
void on_app_exit(const fw::AppHandle& app, fw::RunEvent& event, const AgentProcessState& agent);
