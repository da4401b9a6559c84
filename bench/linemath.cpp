// Encoded polyline text of 1,000,000 vertices (a GPS-like random walk, steps
// up to 0.001 degrees), in one binary:
//   EncodePolyline / DecodePolyline: the code under test (QString in and out,
//     halves to even, scaled values kept within +-2^53, malformed text
//     refused);
//   ReferenceEncode / ReferenceDecode: the published algorithm as a plain loop
//     over std::string, no checks (the encoder is the tests' own, from
//     tests/support).
// Before timing, the binary stops with an error unless both encoders write the
// same text and both decoders read the same vertices.
#include "BenchMain.h"
#include "ReferencePolyline.h"
#include "uqvNativeShape_linemath.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {
// The vertex count every benchmark reports as items processed; the decode cases use it directly
// instead of the size of a decoded vector.
constexpr size_t VertexCount = 1000000;

// The walk is built once, on first use, as a function-local static, with a fixed seed of 42, so
// every benchmark and SameResults see the same vertices.
const std::vector<TLatLng>& Walk()
{
    static const std::vector<TLatLng> points = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> step(-0.001, 0.001);
        std::vector<TLatLng> v(VertexCount);
        TLatLng p { 2.35, 48.85 };
        for (auto& q : v) {
            p.Lat += step(rng);
            p.Lng += step(rng);
            q = p;
        }
        return v;
    }();
    return points;
}

// Each value is a run of 5-bit chunks, each written as a character plus 63. A chunk of 0x20 or
// more means more chunks follow. The lowest bit of the result marks a negative value stored as its
// complement. The values are deltas added up into lat and lng, then divided by 10^precision.
std::vector<TLatLng> ReferenceDecode(const std::string& text, int precision)
{
    const double factor = std::pow(10.0, precision);
    std::vector<TLatLng> pts;
    // Only a capacity hint; push_back grows past it.
    pts.reserve(text.size() / 8);
    size_t i = 0;
    long long lat = 0, lng = 0;
    auto get = [&]() {
        long long result = 0;
        int shift = 0, b;
        do {
            b = text[i++] - 63;
            result |= (long long)(b & 0x1f) << shift;
            shift += 5;
        } while (b >= 0x20);
        // Example: 'A' is 65 - 63 = 2, which gives 1; '@' is 1, which gives ~0 = -1; '?' is 0,
        // which gives 0.
        return (result & 1) ? ~(result >> 1) : (result >> 1);
    };
    // Each vertex is two values, latitude then longitude; a text ending midway through a vertex
    // still reads its next value.
    while (i < text.size()) {
        lat += get();
        lng += get();
        pts.push_back({ double(lng) / factor, double(lat) / factor });
    }
    return pts;
}

void BM_EncodePolyline(benchmark::State& state)
{
    const auto& pts = Walk();
    // The range is the Arg of the registration, 5 or 6 decimals.
    const uint8_t precision = uint8_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePolyline(std::span<const TLatLng>(pts), precision));
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}

void BM_ReferenceEncode(benchmark::State& state)
{
    const auto& pts = Walk();
    const int precision = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceEncodePolyline(pts, precision));
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}

void BM_DecodePolyline(benchmark::State& state)
{
    const uint8_t precision = uint8_t(state.range(0));
    // The text is encoded once, outside the loop, so only decoding is timed.
    const QString text = EncodePolyline(std::span<const TLatLng>(Walk()), precision);
    for (auto _ : state) {
        // A fresh vector is made each round, so its growth counts in the time.
        std::vector<TLatLng> out;
        benchmark::DoNotOptimize(DecodePolyline(text, precision, out));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(VertexCount));
}

void BM_ReferenceDecode(benchmark::State& state)
{
    const int precision = int(state.range(0));
    const std::string text = ReferenceEncodePolyline(Walk(), precision);
    for (auto _ : state) {
        auto out = ReferenceDecode(text, precision);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(VertexCount));
}

// Each case runs once at precision 5 and once at precision 6.
BENCHMARK(BM_EncodePolyline)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceEncode)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePolyline)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecode)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

bool SameResults()
{
    for (int precision : { 5, 6 }) {
        const QString text = EncodePolyline(std::span<const TLatLng>(Walk()), uint8_t(precision));
        const std::string reference = ReferenceEncodePolyline(Walk(), precision);
        // The reference writes ASCII, so a Latin-1 conversion compares it character for character.
        if (text != QString::fromLatin1(reference)) {
            std::fprintf(stderr, "encoders differ at precision %d\n", precision);
            return false;
        }
        std::vector<TLatLng> decoded;
        // A refused decode counts as a difference; the vertices must be exactly equal doubles, not
        // just close.
        if (!DecodePolyline(text, uint8_t(precision), decoded) || decoded != ReferenceDecode(reference, precision)) {
            std::fprintf(stderr, "decoders differ at precision %d\n", precision);
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, SameResults); }
