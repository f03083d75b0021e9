#include "osm/OsmGeometry.h"

#include <algorithm>
#include <cmath>

namespace ardelon::osm {

namespace {

bool insideRing(const Ring& r, Point p) {
    bool inside = false;
    const std::size_t n = r.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = r[i], b = r[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

} // namespace

bool insideRings(const std::vector<Ring>& rings, Point p) {
    bool inside = false;
    for (const Ring& r : rings)
        if (!r.empty() && insideRing(r, p))
            inside = !inside;
    return inside;
}

namespace {

// The middle of the widest inside stretch of the line at height y, if any.
std::optional<Point> onLine(const std::vector<Ring>& rings, double y) {
    std::vector<double> xs;
    for (const Ring& r : rings) {
        const std::size_t n = r.size();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const Point a = r[i], b = r[j];
            if ((a.y > y) != (b.y > y))
                xs.push_back((b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x);
        }
    }
    std::sort(xs.begin(), xs.end());
    double best = -1, bestX = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
        if (xs[i + 1] - xs[i] > best) {
            best = xs[i + 1] - xs[i];
            bestX = (xs[i] + xs[i + 1]) / 2;
        }
    if (best <= 0)
        return std::nullopt;
    return Point{bestX, y};
}

} // namespace

std::optional<Point> areaPoint(const std::vector<Ring>& rings) {
    // Area-weighted centroid; holes come in with their own sign once every ring is taken
    // with the sign the even-odd rule gives it (a ring inside an odd number of others is
    // a hole). Outer rings count positive whatever their direction.
    double sumA = 0, sumX = 0, sumY = 0;
    double minY = 1e18, maxY = -1e18;
    for (std::size_t k = 0; k < rings.size(); ++k) {
        const Ring& r = rings[k];
        if (r.size() < 3)
            continue;
        double a = 0, cx = 0, cy = 0;
        // Relative to the first point, so large coordinates lose no precision.
        const Point o = r[0];
        for (std::size_t i = 0, n = r.size(); i < n; ++i) {
            const Point p{r[i].x - o.x, r[i].y - o.y};
            const Point q{r[(i + 1) % n].x - o.x, r[(i + 1) % n].y - o.y};
            const double c = p.x * q.y - q.x * p.y;
            a += c;
            cx += (p.x + q.x) * c;
            cy += (p.y + q.y) * c;
            minY = std::min(minY, r[i].y);
            maxY = std::max(maxY, r[i].y);
        }
        if (a == 0)
            continue;
        cx = cx / (3 * a) + o.x;
        cy = cy / (3 * a) + o.y;
        double area = std::fabs(a) / 2;
        // A hole: its first point lies inside an odd number of the other rings.
        int depth = 0;
        for (std::size_t m = 0; m < rings.size(); ++m)
            if (m != k && rings[m].size() >= 3 && insideRing(rings[m], r[0]))
                ++depth;
        if (depth % 2)
            area = -area;
        sumA += area;
        sumX += cx * area;
        sumY += cy * area;
    }
    if (sumA <= 0)
        return std::nullopt;
    const Point c{sumX / sumA, sumY / sumA};
    if (insideRings(rings, c))
        return c;
    if (auto p = onLine(rings, c.y))
        return p;
    return onLine(rings, (minY + maxY) / 2);
}

void PolygonSet::add(std::vector<Ring> polygon) {
    for (const Ring& r : polygon)
        for (const Point& p : r) {
            m_minX = std::min(m_minX, p.x);
            m_maxX = std::max(m_maxX, p.x);
            m_minY = std::min(m_minY, p.y);
            m_maxY = std::max(m_maxY, p.y);
        }
    m_polygons.push_back(std::move(polygon));
}

bool PolygonSet::contains(Point p) const {
    if (p.x < m_minX || p.x > m_maxX || p.y < m_minY || p.y > m_maxY)
        return false;
    for (const auto& poly : m_polygons)
        if (insideRings(poly, p))
            return true;
    return false;
}

} // namespace ardelon::osm
