// Throughput of the URL parser on the kinds of addresses the application reads: page addresses, sign-in
// links, relative references against a base, and form-encoded queries.

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "url/url.hpp"

namespace {

using kestrune::url::Url;

constexpr std::array<std::string_view, 6> kAbsolute{
    "https://farrowdeck.com/kestrune",
    "HTTPS://FarrowDeck.COM:443/kestrune/../kestrune/./samples?page=2#top",
    "kestrune://auth?code=4f9a1c2e-77b0-4b51-a0f3-3c1d2e9b8a11&state=xyz",
    "https://b\xC3\xBC"
    "cher.example/%7Efolder/file%20name.wav",
    "http://[2001:db8::1]:8080/a/b/c",
    "file:///C:/Users/someone/Documents/Samples/kick.wav",
};

void BM_ParseAbsolute(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto input : kAbsolute)
            benchmark::DoNotOptimize(Url::parse(input));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAbsolute.size()));
}
BENCHMARK(BM_ParseAbsolute);

void BM_ParseRelative(benchmark::State& state) {
    const auto base = Url::parse("https://farrowdeck.com/kestrune/library/view?x=1");
    for (auto _ : state)
        benchmark::DoNotOptimize(Url::parse("../samples/./kick.wav?download=1#meta", &*base));
}
BENCHMARK(BM_ParseRelative);

void BM_Href(benchmark::State& state) {
    const auto url = Url::parse("https://user:pass@farrowdeck.com:8443/kestrune/samples?page=2#top");
    for (auto _ : state)
        benchmark::DoNotOptimize(url->href());
}
BENCHMARK(BM_Href);

void BM_FormUrlencoded(benchmark::State& state) {
    constexpr std::string_view query = "code=4f9a1c2e&state=xyz&name=My+Kick%2B1.wav&empty=&&flag";
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrune::url::parse_form_urlencoded(query));
}
BENCHMARK(BM_FormUrlencoded);

}  // namespace

BENCHMARK_MAIN();
