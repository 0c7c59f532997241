// One serving of the page as the web view asks for it: decoding the stored
// stream, drawing the nonce and building the policy header.
#include <benchmark/benchmark.h>

#include "app_assets.hpp"
#include "app_config.hpp"
#include "framework/asset_server.hpp"

namespace {

const std::optional<std::string> kPolicy = app_config::kCsp;

void ServePage(benchmark::State& state) {
    const fw::EmbeddedAssets assets(app_assets::table());
    std::size_t bytes = 0;
    for (auto _ : state) {
        fw::HttpResponse r = fw::serve_asset(assets, kPolicy, "app://localhost", "app://localhost/index.html");
        bytes += r.body.size();
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(ServePage);

}  // namespace

BENCHMARK_MAIN();
