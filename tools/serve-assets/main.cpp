// serve-assets [--port N]
// The embedded page over plain HTTP on 127.0.0.1, answered by the framework's
// own asset server, so that a real browser can load it outside the shell.
#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "app_assets.hpp"
#include "app_config.hpp"
#include "framework/asset_server.hpp"
#include "framework/embedded_assets.hpp"

namespace {

constexpr const char* kPolicy = app_config::kCsp;

int usage() {
    std::cerr << "usage: serve-assets [--port N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") != 0 || i + 1 >= argc) return usage();
        const std::string_view text = argv[++i];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return usage();
    }

    const fw::EmbeddedAssets assets(app_assets::table());
    const std::optional<std::string> policy = kPolicy;

    httplib::Server server;
    if (port == 0) port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
    if (port <= 0) {
        std::cerr << "serve-assets: cannot listen on 127.0.0.1\n";
        return 1;
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        // The raw target: the asset server does its own percent-decoding.
        const fw::HttpResponse answer = fw::serve_asset(assets, policy, origin, origin + req.target);
        res.status = answer.status;
        std::string type;
        for (const auto& [name, value] : answer.headers) {
            if (name == "Content-Type") type = value;
            else res.set_header(name, value);
        }
        res.set_content(reinterpret_cast<const char*>(answer.body.data()), answer.body.size(), type);
    });

    std::printf("PORT=%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
