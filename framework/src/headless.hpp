/*
 * Window and tray backends with no display that only record what is asked of them: current
 * visibility, counts of show, hide, focus and menu calls, and each delivered event envelope in
 * order.
 */
#pragma once
#include <string>
#include <vector>

#include "runtime.hpp"

namespace fw::detail {

class HeadlessWindow : public WindowBackend {
public:
    Result<void> show() override {
        visible = true;
        ++shows;
        return success();
    }
    Result<void> hide() override {
        visible = false;
        ++hides;
        return success();
    }
    Result<void> set_focus() override {
        ++focuses;
        return success();
    }
    Result<bool> is_visible() override { return visible; }
    void deliver_event(const std::string& envelope) override { delivered.push_back(envelope); }

    // Starts true, but the headless runtime sets it from the window config when it creates the
    // window.
    bool visible = true;
    int shows = 0, hides = 0, focuses = 0;
    std::vector<std::string> delivered;
    WindowSink sink;
};

class HeadlessTray : public TrayBackend {
public:
    void popup_menu_at_cursor() override { ++menu_popups; }
    int menu_popups = 0;
};

}  // namespace fw::detail
