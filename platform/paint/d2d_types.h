// Value types of the Direct2D-shaped drawing face: colours, points, rectangles,
// ellipses and 3x2 transforms in floating-point device-independent pixels (one DIP
// is one pixel in every render target of the system), the enumerations the
// drawing calls take, and the result codes of the drawing layer. Values only.
#pragma once

#include <cmath>

#include "platform/base/win_types.h"

// Result codes the drawing layer returns, numbered as the system compares them.
constexpr HRESULT D2DERR_WRONG_STATE = static_cast<HRESULT>(0x88990001u);
constexpr HRESULT D2DERR_NOT_INITIALIZED = static_cast<HRESULT>(0x88990002u);
constexpr HRESULT D2DERR_SCANNER_FAILED = static_cast<HRESULT>(0x88990004u);
constexpr HRESULT D2DERR_BAD_NUMBER = static_cast<HRESULT>(0x88990011u);
constexpr HRESULT D2DERR_RECREATE_TARGET = static_cast<HRESULT>(0x8899000Cu);
constexpr HRESULT D2DERR_PUSH_POP_UNBALANCED = static_cast<HRESULT>(0x88990016u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007u);

struct D2D1_COLOR_F {
    float r;
    float g;
    float b;
    float a;
};

struct D2D1_POINT_2F {
    float x;
    float y;
};

struct D2D1_SIZE_F {
    float width;
    float height;
};

struct D2D1_SIZE_U {
    uint32_t width;
    uint32_t height;
};

struct D2D1_RECT_F {
    float left;
    float top;
    float right;
    float bottom;
};

struct D2D1_ROUNDED_RECT {
    D2D1_RECT_F rect;
    float radiusX;
    float radiusY;
};

struct D2D1_ELLIPSE {
    D2D1_POINT_2F point;
    float radiusX;
    float radiusY;
};

struct D2D1_BEZIER_SEGMENT {
    D2D1_POINT_2F point1;
    D2D1_POINT_2F point2;
    D2D1_POINT_2F point3;
};

// x' = x * m11 + y * m21 + dx; y' = x * m12 + y * m22 + dy.
struct D2D1_MATRIX_3X2_F {
    float m11, m12;
    float m21, m22;
    float dx, dy;
};

enum D2D1_ANTIALIAS_MODE { D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0, D2D1_ANTIALIAS_MODE_ALIASED = 1 };
enum D2D1_TEXT_ANTIALIAS_MODE {
    D2D1_TEXT_ANTIALIAS_MODE_DEFAULT = 0,
    D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE = 1,
    D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE = 2,
    D2D1_TEXT_ANTIALIAS_MODE_ALIASED = 3,
};
enum D2D1_EXTEND_MODE { D2D1_EXTEND_MODE_CLAMP = 0, D2D1_EXTEND_MODE_WRAP = 1, D2D1_EXTEND_MODE_MIRROR = 2 };
enum D2D1_BITMAP_INTERPOLATION_MODE {
    D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
    D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1,
};
enum D2D1_CAP_STYLE { D2D1_CAP_STYLE_FLAT = 0, D2D1_CAP_STYLE_SQUARE = 1, D2D1_CAP_STYLE_ROUND = 2, D2D1_CAP_STYLE_TRIANGLE = 3 };
enum D2D1_LINE_JOIN {
    D2D1_LINE_JOIN_MITER = 0,
    D2D1_LINE_JOIN_BEVEL = 1,
    D2D1_LINE_JOIN_ROUND = 2,
    D2D1_LINE_JOIN_MITER_OR_BEVEL = 3,
};
enum D2D1_DASH_STYLE {
    D2D1_DASH_STYLE_SOLID = 0,
    D2D1_DASH_STYLE_DASH = 1,
    D2D1_DASH_STYLE_DOT = 2,
    D2D1_DASH_STYLE_DASH_DOT = 3,
    D2D1_DASH_STYLE_DASH_DOT_DOT = 4,
    D2D1_DASH_STYLE_CUSTOM = 5,
};
enum D2D1_FIGURE_BEGIN { D2D1_FIGURE_BEGIN_FILLED = 0, D2D1_FIGURE_BEGIN_HOLLOW = 1 };
enum D2D1_FIGURE_END { D2D1_FIGURE_END_OPEN = 0, D2D1_FIGURE_END_CLOSED = 1 };
enum D2D1_FILL_MODE { D2D1_FILL_MODE_ALTERNATE = 0, D2D1_FILL_MODE_WINDING = 1 };
enum D2D1_PRIMITIVE_BLEND { D2D1_PRIMITIVE_BLEND_SOURCE_OVER = 0, D2D1_PRIMITIVE_BLEND_COPY = 1 };
enum D2D1_SWEEP_DIRECTION { D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE = 0, D2D1_SWEEP_DIRECTION_CLOCKWISE = 1 };
enum D2D1_ARC_SIZE { D2D1_ARC_SIZE_SMALL = 0, D2D1_ARC_SIZE_LARGE = 1 };

struct D2D1_ARC_SEGMENT {
    D2D1_POINT_2F point;
    D2D1_SIZE_F size;
    float rotationAngle;  // degrees
    D2D1_SWEEP_DIRECTION sweepDirection;
    D2D1_ARC_SIZE arcSize;
};

struct D2D1_STROKE_STYLE_PROPERTIES {
    D2D1_CAP_STYLE startCap;
    D2D1_CAP_STYLE endCap;
    D2D1_CAP_STYLE dashCap;
    D2D1_LINE_JOIN lineJoin;
    float miterLimit;
    D2D1_DASH_STYLE dashStyle;
    float dashOffset;
};

struct D2D1_GRADIENT_STOP {
    float position;
    D2D1_COLOR_F color;
};

// Small constructors and transform arithmetic, as the system's drawing code spells them.
namespace D2D1 {

inline D2D1_COLOR_F ColorF(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
inline D2D1_POINT_2F Point2F(float x = 0, float y = 0) { return {x, y}; }
inline D2D1_SIZE_F SizeF(float w = 0, float h = 0) { return {w, h}; }
inline D2D1_RECT_F RectF(float l = 0, float t = 0, float r = 0, float b = 0) { return {l, t, r, b}; }
inline D2D1_ELLIPSE Ellipse(D2D1_POINT_2F c, float rx, float ry) { return {c, rx, ry}; }
inline D2D1_ROUNDED_RECT RoundedRect(const D2D1_RECT_F& r, float rx, float ry) { return {r, rx, ry}; }

class Matrix3x2F : public D2D1_MATRIX_3X2_F {
public:
    Matrix3x2F() : D2D1_MATRIX_3X2_F{1, 0, 0, 1, 0, 0} {}
    Matrix3x2F(float a, float b, float c, float d, float x, float y) : D2D1_MATRIX_3X2_F{a, b, c, d, x, y} {}
    Matrix3x2F(const D2D1_MATRIX_3X2_F& m) : D2D1_MATRIX_3X2_F(m) {}  // NOLINT: implicit on purpose

    static Matrix3x2F Identity() { return {}; }
    static Matrix3x2F Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Matrix3x2F Translation(D2D1_SIZE_F s) { return Translation(s.width, s.height); }
    // Scale about a centre point.
    static Matrix3x2F Scale(float sx, float sy, D2D1_POINT_2F c = {0, 0}) {
        return {sx, 0, 0, sy, c.x - sx * c.x, c.y - sy * c.y};
    }
    // Clockwise rotation on screen (y down) by degrees about a centre point.
    static Matrix3x2F Rotation(float degrees, D2D1_POINT_2F c = {0, 0}) {
        const double rad = degrees * 3.14159265358979323846 / 180.0;
        const float cs = static_cast<float>(std::cos(rad));
        const float sn = static_cast<float>(std::sin(rad));
        return {cs, sn, -sn, cs, c.x - c.x * cs + c.y * sn, c.y - c.x * sn - c.y * cs};
    }
    bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
    float Determinant() const { return m11 * m22 - m12 * m21; }
    bool Invert() {
        const float det = Determinant();
        if (det == 0 || !std::isfinite(det)) return false;
        const Matrix3x2F m = *this;
        m11 = m.m22 / det;
        m12 = -m.m12 / det;
        m21 = -m.m21 / det;
        m22 = m.m11 / det;
        dx = (m.m21 * m.dy - m.m22 * m.dx) / det;
        dy = (m.m12 * m.dx - m.m11 * m.dy) / det;
        return true;
    }
    D2D1_POINT_2F TransformPoint(D2D1_POINT_2F p) const {
        return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy};
    }
    // a * b applies a first, then b.
    friend Matrix3x2F operator*(const D2D1_MATRIX_3X2_F& a, const D2D1_MATRIX_3X2_F& b) {
        return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22,
                a.m21 * b.m11 + a.m22 * b.m21, a.m21 * b.m12 + a.m22 * b.m22,
                a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
    }
};

}  // namespace D2D1

// Rotation by an angle in degrees about a centre, as the system's callers name it.
inline void D2D1MakeRotateMatrix(float angle, D2D1_POINT_2F center, D2D1_MATRIX_3X2_F* matrix) {
    *matrix = D2D1::Matrix3x2F::Rotation(angle, center);
}
