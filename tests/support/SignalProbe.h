#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

// Measurements on rendered sound for the sound-unit tests.
namespace SignalProbe
{
    constexpr double pi = 3.14159265358979323846;

    // The amplitude of the sine component with k cycles over the signal's
    // length (a one-bin DFT): a full-scale sine with k cycles gives 1.
    inline double harmonicAmplitude (const float* x, std::size_t n, double k)
    {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
            sum += (double) x[i] * std::polar (1.0, -2.0 * pi * k * (double) i / (double) n);
        return 2.0 * std::abs (sum) / (double) n;
    }

    // Amplitude at a frequency (Hz) of a Hann-windowed signal, scaled so that a
    // full-scale sine at that frequency gives about 1.
    inline double amplitudeAt (const std::vector<float>& x, double hz, double sampleRate)
    {
        const std::size_t n = x.size();
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (n - 1));
            sum += (double) x[i] * w * std::polar (1.0, -2.0 * pi * hz * (double) i / sampleRate);
        }
        return 4.0 * std::abs (sum) / (double) n;
    }

    inline double rms (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float v : x)
            sum += (double) v * v;
        return std::sqrt (sum / (double) x.size());
    }

    inline double mean (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float v : x)
            sum += v;
        return sum / (double) x.size();
    }

    // The steady offset of a stretch: its Hann-weighted mean, which the few
    // cycles of a low tone within the stretch leave alone.
    inline double offset (const std::vector<float>& x)
    {
        double weights = 0.0, sum = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (x.size() - 1));
            weights += w;
            sum += w * x[i];
        }
        return weights > 0.0 ? sum / weights : 0.0;
    }

    // Frequency from the upward crossings of the mean, interpolated between
    // samples, first to last.
    inline double crossingFrequency (const std::vector<float>& x, double sampleRate)
    {
        const double m = mean (x);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (std::size_t i = 1; i < x.size(); ++i)
        {
            const double a = x[i - 1] - m, b = x[i] - m;
            if (a < 0.0 && b >= 0.0)
            {
                const double t = (double) (i - 1) + a / (a - b);
                if (first < 0.0)
                    first = t;
                last = t;
                ++crossings;
            }
        }
        return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
    }

    // Power spectrum of the first 2^order samples (zero-padded), by a
    // radix-2 FFT: bin k is k * sampleRate / 2^order.
    inline std::vector<double> powerSpectrum (const std::vector<float>& x, int order)
    {
        const std::size_t n = std::size_t (1) << order;
        std::vector<std::complex<double>> a (n);
        for (std::size_t i = 0; i < n && i < x.size(); ++i)
            a[i] = x[i];

        for (std::size_t i = 1, j = 0; i < n; ++i)
        {
            std::size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (std::size_t length = 2; length <= n; length <<= 1)
        {
            const auto step = std::polar (1.0, -2.0 * pi / (double) length);
            for (std::size_t start = 0; start < n; start += length)
            {
                std::complex<double> w (1.0);
                for (std::size_t k = 0; k < length / 2; ++k, w *= step)
                {
                    const auto even = a[start + k], odd = a[start + k + length / 2] * w;
                    a[start + k] = even + odd;
                    a[start + k + length / 2] = even - odd;
                }
            }
        }

        std::vector<double> power (n / 2);
        for (std::size_t k = 0; k < n / 2; ++k)
            power[k] = std::norm (a[k]);
        return power;
    }

    // Where a sound's power lies: the power-weighted mean frequency of its
    // first 8192 samples.
    inline double spectralCentroid (const std::vector<float>& x, double sampleRate)
    {
        constexpr int order = 13;
        const auto power = powerSpectrum (x, order);
        double weighted = 0.0, total = 0.0;
        for (std::size_t k = 1; k < power.size(); ++k)
        {
            weighted += power[k] * (double) k * sampleRate / (double) (1 << order);
            total += power[k];
        }
        return total > 0.0 ? weighted / total : 0.0;
    }
}
