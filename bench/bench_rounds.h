// Benchmarks in rounds. Every side of a comparison (the engine and its
// peer, sometimes more) is measured once per round, in turn: engine, peer,
// engine, peer, ... so that whatever else the machine does meanwhile falls
// on all sides alike. A figure is the median over the rounds, with the
// lowest and the highest round beside it; a ratio is the ratio of two such
// medians, with the lowest and the highest of the rounds' own ratios beside
// it. Every benchmark prints its figures through this file, in one format:
//
//   label            engine-figure [low-high]   peer-figure [low-high]   1.23x [1.10-1.31]
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench_rounds {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Spread {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
};

inline Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    s.low = v.front();
    s.high = v.back();
    return s;
}

// Mean seconds per call over n calls of f.
template <class F>
double MeanSeconds(long n, F&& f) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < n; i++) f();
    return SecondsSince(start) / static_cast<double>(n > 0 ? n : 1);
}

// How many calls of f take about `target` seconds (at least one), from
// batches timed until one lasts half the target; the seconds per call
// found in *each when given.
template <class F>
long CallsPerSample(double target, F&& f, double* seconds = nullptr) {
    constexpr long kMost = 1L << 26;
    long n = 1;
    double each = MeanSeconds(1, f);
    while (each * static_cast<double>(n) < 0.5 * target && n < kMost) {
        const double wanted = each > 0.0 ? target / each : 10.0 * static_cast<double>(n);
        n = static_cast<long>(
            std::min({wanted, 10.0 * static_cast<double>(n), static_cast<double>(kMost)}));
        n = std::max(n, 2L);
        each = MeanSeconds(n, f);
    }
    if (seconds) *seconds = each;
    const double calls = each > 0.0 ? target / each : static_cast<double>(n);
    return std::clamp(std::lround(calls), 1L, kMost);
}

// The sides of one comparison and their samples, one per side and round.
class Rounds {
public:
    // A side whose sample is what `sample` answers: seconds, or seconds per
    // item when both sides of a ratio count the same items.
    int Add(std::string name, std::function<double()> sample) {
        sides_.push_back({std::move(name), std::move(sample), {}});
        return static_cast<int>(sides_.size()) - 1;
    }

    // A side sampled as the mean seconds of `calls` calls of `call`, after
    // `before` (not timed) when given, divided by `per`.
    int AddCalls(std::string name, long calls, std::function<void()> call, double per = 1.0,
                 std::function<void()> before = nullptr) {
        return Add(std::move(name), [=] {
            if (before) before();
            return MeanSeconds(calls, call) / per;
        });
    }

    // A sample of the side taken by other means, as the next round's.
    void Record(int side, double sample) { sides_[side].samples.push_back(sample); }

    // `rounds` rounds, each measuring every side once in the order added.
    void Run(int rounds) {
        for (int r = 0; r < rounds; r++) {
            for (Side& s : sides_) s.samples.push_back(s.sample());
        }
    }

    int Sides() const { return static_cast<int>(sides_.size()); }
    int RoundsRun() const {
        return sides_.empty() ? 0 : static_cast<int>(sides_[0].samples.size());
    }
    const std::string& Name(int side) const { return sides_[side].name; }
    const std::vector<double>& Samples(int side) const { return sides_[side].samples; }
    Spread Figure(int side) const { return SpreadOf(sides_[side].samples); }

    // Median of a over median of b.
    double Ratio(int a, int b) const {
        const double m = Figure(b).median;
        return m > 0.0 ? Figure(a).median / m : 0.0;
    }
    // The spread of the rounds' own ratios a / b.
    Spread RoundRatios(int a, int b) const {
        std::vector<double> r;
        const std::vector<double>& x = sides_[a].samples;
        const std::vector<double>& y = sides_[b].samples;
        for (std::size_t i = 0; i < x.size() && i < y.size(); i++) {
            if (y[i] > 0.0) r.push_back(x[i] / y[i]);
        }
        return SpreadOf(r);
    }

private:
    struct Side {
        std::string name;
        std::function<double()> sample;
        std::vector<double> samples;
    };
    std::vector<Side> sides_;
};

// ---- printing

// Seconds in the unit that suits `scale` (ns, us, ms or s), with two, one
// or no decimals as the scaled number has one, two or more digits.
inline std::string Duration(double seconds, double scale) {
    static const struct {
        double limit, factor;
        const char* unit;
    } kUnits[] = {{1e-6, 1e9, "ns"}, {1e-3, 1e6, "us"}, {1.0, 1e3, "ms"}, {0.0, 1.0, "s"}};
    int u = 0;
    while (u < 3 && !(scale < kUnits[u].limit)) u++;
    const double scaled = scale * kUnits[u].factor;
    const int decimals = scaled < 10.0 ? 2 : scaled < 100.0 ? 1 : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, seconds * kUnits[u].factor,
                  kUnits[u].unit);
    return text;
}

// "12.34 ms [12.01-13.20]": the median, then the lowest and highest round.
inline std::string FigureText(const Spread& s) {
    std::string low = Duration(s.low, s.median), high = Duration(s.high, s.median);
    low = low.substr(0, low.find(' '));
    return Duration(s.median, s.median) + " [" + low + "-" + high.substr(0, high.find(' ')) + "]";
}

// A ratio with two decimals, or two significant digits below 0.1.
inline std::string RatioNumber(double r) {
    char text[32];
    if (r < 0.1 && r > 0.0)
        std::snprintf(text, sizeof text, "%.2g", r);
    else
        std::snprintf(text, sizeof text, "%.2f", r);
    return text;
}

// "1.23x [1.10-1.31]": the medians' ratio, then the rounds' lowest and highest.
inline std::string RatioText(double ratio, const Spread& rounds) {
    return RatioNumber(ratio) + "x [" + RatioNumber(rounds.low) + "-" + RatioNumber(rounds.high) +
           "]";
}

inline void PrintLegend(int rounds) {
    std::printf(
        "%d rounds, each side measured once a round, in turn. Figures: median "
        "[lowest-highest round];\nratio: median / median [lowest-highest of the rounds' own "
        "ratios].\n",
        rounds);
}

// Rows of comparisons between two sides, under one header naming them.
class Table {
public:
    Table(std::string first, std::string second, int labelWidth = 34)
        : first_(std::move(first)), second_(std::move(second)), labelWidth_(labelWidth) {}

    void Header(const std::string& title = "") const {
        std::printf("%-*s %-28s %-28s %s\n", labelWidth_ + 2, title.c_str(), first_.c_str(),
                    second_.c_str(), "ratio");
    }

    void Row(const std::string& label, const Rounds& r, int a, int b,
             const std::string& note = "") const {
        Row(label, r.Figure(a), r.Figure(b), r.Ratio(a, b), r.RoundRatios(a, b), note);
    }

    void Row(const std::string& label, const Spread& a, const Spread& b, double ratio,
             const Spread& ratios, const std::string& note = "") const {
        std::printf("  %-*s %-28s %-28s %s%s%s\n", labelWidth_, label.c_str(),
                    FigureText(a).c_str(), FigureText(b).c_str(), RatioText(ratio, ratios).c_str(),
                    note.empty() ? "" : "  ", note.c_str());
        std::fflush(stdout);
    }

private:
    std::string first_, second_;
    int labelWidth_;
};

}  // namespace bench_rounds
