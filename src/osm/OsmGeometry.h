#pragma once

#include <optional>
#include <vector>

// Plane geometry on degrees, enough to give an area one point: areas that become POIs are
// small (a fuel station, a campsite), where degrees are as good as metres.
namespace ardelon::osm {

struct Point {
    double x = 0; // longitude
    double y = 0; // latitude
};
using Ring = std::vector<Point>;

// Even-odd rule over all rings: inside an outer ring and not inside one of its holes.
bool insideRings(const std::vector<Ring>& rings, Point p);

// The point a POI gets for an area: the centroid when it lies inside, else a point inside
// on the horizontal line through the centroid (the middle of the widest inside stretch).
// Rings may be given in either direction; holes are told by the even-odd rule. None for
// rings without any inside (all points on one line).
std::optional<Point> areaPoint(const std::vector<Ring>& rings);

// A set of polygons to cut POIs by (the --polygon file), with its bounding box.
class PolygonSet {
public:
    void add(std::vector<Ring> polygon);
    bool empty() const { return m_polygons.empty(); }
    bool contains(Point p) const;

private:
    std::vector<std::vector<Ring>> m_polygons;
    double m_minX = 1e9, m_minY = 1e9, m_maxX = -1e9, m_maxY = -1e9;
};

} // namespace ardelon::osm
