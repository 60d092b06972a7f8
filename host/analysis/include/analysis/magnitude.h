// The magnitude of a complex value with the same bits on every machine. The C
// library's hypot, behind std::abs of a complex value, differs in its last
// bit between glibc releases (2.35 brought a new one) and from MinGW's, so a
// Bode table or a pole's natural frequency would too; a square root is
// rounded the same everywhere.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

inline double magnitude(std::complex<double> z) {
    const double a = std::fabs(z.real());
    const double b = std::fabs(z.imag());
    const double big = std::max(a, b);
    // Squares that neither overflow nor lose their low bits as subnormals.
    if (big > 1e-150 && big < 1e150) {
        return std::sqrt(a * a + b * b);
    }
    if (big == 0.0 || !std::isfinite(a) || !std::isfinite(b)) {
        return std::isinf(a) || std::isinf(b) ? INFINITY : a + b;
    }
    const double ratio = std::min(a, b) / big;
    return big * std::sqrt(1.0 + ratio * ratio);
}
