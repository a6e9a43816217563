#ifndef LUMEQ_ELLIPSEARC_H
#define LUMEQ_ELLIPSEARC_H

#include <vector>

// Arc length along the ellipse (a cos t, b sin t), tabulated for t from 0
// to 2 pi, so that points can be set along it at equal steps of length.
class EllipseArc
{
public:
    EllipseArc(double a, double b);

    double perimeter() const { return length.back(); }
    // The angle t at which the arc from t = 0 reaches `arc`, for an arc up
    // to the perimeter.
    double angleAt(double arc) const;
    // `count` angles at equal steps of arc, the first `phase` of a step in.
    std::vector<double> angles(int count, double phase) const;

    static constexpr int steps = 720;

private:
    double a;
    double b;
    std::vector<double> length;  // the arc at each step's end, from 0
};

#endif
