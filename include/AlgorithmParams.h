#pragma once

// Parameters of the beautify chain (applyISPBeautify, QmImageUtils::ISPBeautify).
struct AlgorithmParams // NOLINT(readability-identifier-naming): the kit's own name
{
    int denoiseLevel;      // non-local means strength times 10, or the bilateral filter's sigma
    int sharpenPercent;    // unsharp-mask amount in percent; 0 or less: no sharpening
    int brightness;        // offset added to every sample
    int contrast;          // gain applied to every sample (1 keeps the image)
    bool useNonLocalMeans; // true: non-local means denoiser, false: bilateral filter
};
