// The tray on the headless runtime: pointer events, the menu and its ids.
#include <gtest/gtest.h>

#include "app_support.hpp"
#include "framework/tray.hpp"

namespace {

using namespace app_test;

// Each event is injected straight into the tray, one at a time, and the count of menu pop-ups
// after it must rise by one only on the release of a left or right click. Every event, whatever
// its kind, must also reach the tray event callback.
TEST(Tray, ReportsEveryPressAndReleaseAndOpensTheMenuOnLeftOrRightRelease) {
    using K = fw::TrayIconEvent::Kind;
    using B = fw::MouseButton;
    using S = fw::ButtonState;
    struct Input {
        K kind;
        B button;
        S state;
        bool opens_menu;
    };
    // Kinds other than Click carry Left and Up only to fill the fields; with them they must still
    // not open the menu.
    const std::vector<Input> inputs = {
        {K::Click, B::Left, S::Down, false},     {K::Click, B::Left, S::Up, true},
        {K::Click, B::Right, S::Down, false},    {K::Click, B::Right, S::Up, true},
        {K::Click, B::Middle, S::Down, false},   {K::Click, B::Middle, S::Up, false},
        {K::DoubleClick, B::Left, S::Up, false}, {K::Enter, B::Left, S::Up, false},
        {K::Move, B::Left, S::Up, false},        {K::Leave, B::Left, S::Up, false},
    };
    auto b = fw::testing::headless_builder();
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        std::vector<K> seen;
        std::vector<std::string> chosen;
        // The id "show" is what the menu callback receives when this item is chosen below.
        auto show = fw::MenuItem::with_id(h, "show", "Show", true, std::nullopt);
        auto menu = fw::Menu::with_items(h, {show.value()});
        auto tray =
            fw::TrayIconBuilder()
                .menu(menu.value())
                .on_tray_icon_event([&](const fw::TrayIcon&, const fw::TrayIconEvent& e) { seen.push_back(e.kind); })
                .on_menu_event([&](const fw::AppHandle&, const fw::MenuEvent& e) { chosen.push_back(e.id); })
                .build(h);
        ASSERT_TRUE(tray.ok());
        int popups = 0;
        for (const auto& in : inputs) {
            fw::TrayIconEvent e;
            e.kind = in.kind;
            e.button = in.button;
            e.button_state = in.state;
            fw::testing::tray_input(tray.value(), e);
            int now = fw::testing::tray_menu_popups(tray.value());
            // The change since the previous input is compared, so a pop-up missed or counted twice
            // shows at the input that caused it.
            EXPECT_EQ(now - popups, in.opens_menu ? 1 : 0) << int(in.kind) << " " << int(in.button);
            popups = now;
        }
        EXPECT_EQ(seen.size(), inputs.size());
        fw::testing::tray_menu_choice(tray.value(), "show");
        EXPECT_EQ(chosen, std::vector<std::string>{"show"});
        // The built tray is given a non-empty id.
        EXPECT_FALSE(tray.value().id().empty());
        h.exit(0);
    });
}

TEST(Tray, MenuItemsNeedDistinctIds) {
    auto b = fw::testing::headless_builder();
    run_app(std::move(b), [](const fw::AppHandle& h) {
        auto a = fw::MenuItem::with_id(h, "a", "A", true, std::nullopt).value();
        // The same item twice in one menu is refused, and so is an item with an empty id.
        EXPECT_FALSE(fw::Menu::with_items(h, {a, a}).ok());
        EXPECT_FALSE(fw::MenuItem::with_id(h, "", "A", true, std::nullopt).ok());
        h.exit(0);
    });
}

}  // namespace
