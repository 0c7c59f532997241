// A page under the real GTK backend and policy: it reports through the bridge
// what ran, what was refused and what reached it, and the program prints that
// report as one JSON line. A second argument names another page of the probe:
// its reports are printed as they come and the program runs until it is ended;
// files dropped on its window are printed too.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app_assets.hpp"
#include "app_config.hpp"
#include "framework/app.hpp"
#include "framework/embedded_assets.hpp"

int main(int argc, char** argv) {
    int loopback_port = argc > 1 ? std::stoi(argv[1]) : 9;
    const bool other_page = argc > 2;
    fw::Context ctx;
    ctx.config.identity = {"Page Probe", "1.0.0", "org.example.pageprobe"};
    fw::WindowConfig window;
    window.title = "Page Probe";
    window.width = 400;
    window.height = 300;
    if (other_page) window.url = argv[2];
    ctx.config.windows = {window};
    ctx.config.security.csp = app_config::kCsp;
    ctx.package_info.name = "Page Probe";
    ctx.assets = std::make_unique<fw::EmbeddedAssets>(app_assets::table());
    fw::AccessTable table;
    table.allowed.push_back({"event", "allow-listen", {"main"}, fw::OriginKind::Local});
    ctx.authority = fw::Authority(fw::framework_catalogue(), table);

    auto builder = fw::Builder::default_config();
    builder.invoke_handler([loopback_port](fw::Invoke& invoke) {
        static int loads = 0;
        if (invoke.cmd() == "params") {
            invoke.resolve({{"port", loopback_port}});
        } else if (invoke.cmd() == "echo_path") {
            auto path = invoke.string_arg("path");
            if (path) invoke.resolve(path.value());
            else invoke.reject(path.error().message);
        } else if (invoke.cmd() == "frame_call") {
            // Only a subframe sends it: the report says when one got through.
            std::printf("{\"frame_call\": true}\n");
            std::fflush(stdout);
            invoke.resolve(nullptr);
        } else if (invoke.cmd() == "emit_from_thread") {
            std::thread([app = invoke.app()] { (void)app.emit("probe-event", {{"n", 1}}); }).detach();
            invoke.resolve(nullptr);
        } else if (invoke.cmd() == "loads") {
            invoke.resolve(++loads);
        } else if (invoke.cmd() == "emit_pair") {
            (void)invoke.app().emit("probe-event", 1);
            (void)invoke.app().emit("probe-after", 2);
            invoke.resolve(nullptr);
        } else if (invoke.cmd() == "nav_report") {
            std::printf("%s\n", invoke.args().dump().c_str());
            std::fflush(stdout);
            invoke.resolve(nullptr);
        } else if (invoke.cmd() == "report") {
            // The first report, then one more after the test has tried to zoom
            // and tells the page so with a line on standard input.
            static int reports = 0;
            std::printf("%s\n", invoke.args().dump().c_str());
            std::fflush(stdout);
            invoke.resolve(nullptr);
            if (++reports == 2) {
                invoke.app().exit(0);
            } else {
                std::thread([app = invoke.app()] {
                    char line[16];
                    if (std::fgets(line, sizeof line, stdin)) (void)app.emit("probe-event", nullptr);
                }).detach();
            }
        } else {
            return false;
        }
        return true;
    });
    auto app = builder.build(std::move(ctx));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().message.c_str());
        return 2;
    }
    app->run([other_page](const fw::AppHandle& h, fw::RunEvent& e) {
        if (e.kind() == fw::RunEvent::Kind::Ready && other_page) {
            h.listen("fw://drag-drop", [](const fw::Json& payload) {
                std::printf("%s\n", fw::Json{{"dropped", payload}}.dump().c_str());
                std::fflush(stdout);
            });
        } else if (e.kind() == fw::RunEvent::Kind::Ready) {
            std::thread([h] {
                std::this_thread::sleep_for(std::chrono::seconds(30));
                std::fprintf(stderr, "no report within 30 s\n");
                std::_Exit(3);
            }).detach();
        }
    });
}
