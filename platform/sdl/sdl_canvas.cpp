/*
 * Draws a scene with an SDL renderer: filled shapes, images and rich text, on screen or into a
 * memory picture. Each frame stores the scene's camera, paints the background and lets the scene's
 * renderers call back into the canvas, whose helpers turn local coordinates into pixels through
 * that camera. Shapes end as cached masks, snapped rectangles or soft-edged polygons; images and
 * text end as textured quads. Masks, text textures and layouts are stamped with the frame number,
 * and stale ones are dropped once the frame is drawn, so pointers into those caches are for
 * immediate use.
 */
#include "platform/sdl/sdl_canvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"

namespace askew {
namespace {
constexpr float kPi = 3.14159265358979f;

SDL_Color toSdl(Color c) {
    return {c.r8(), c.g8(), c.b8(), c.a8()};
}

// True for unrotated and quarter-turned matrices alike: either the off-diagonal pair or the
// diagonal pair is close to zero.
bool axisAligned(const Affine2& m) {
    return (std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f) ||
           (std::fabs(m.a) < 1e-5f && std::fabs(m.d) < 1e-5f);
}
}  // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, SdlFonts& fonts, std::filesystem::path assetsDir)
    : renderer_(renderer), fonts_(fonts), assetsDir_(std::move(assetsDir)) {
    IMG_Init(IMG_INIT_PNG);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0)
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Textures belong to the renderer, so the canvas has to be destroyed while its renderer still
// exists.
SdlCanvas::~SdlCanvas() {
    for (auto& [k, t] : texts_) SDL_DestroyTexture(t.texture);
    for (auto& [k, m] : masks_) SDL_DestroyTexture(m.texture);
    for (auto& [k, i] : images_) {
        if (i.texture) SDL_DestroyTexture(i.texture);
    }
}

// Without a camera, world coordinates are taken as pixels.
Vec2 SdlCanvas::toScreen(Vec2 world) const {
    return camera_ ? camera_->worldToScreen(world) : world;
}

void SdlCanvas::draw(const Scene& scene) {
    scene_ = &scene;
    camera_ = scene.mainCamera();
    // Counting up before anything is drawn keeps frame_ above zero during rendering, which
    // layoutFor relies on to tell a fresh entry from a used one.
    ++frame_;
    Color bars = camera_ ? camera_->letterbox : Color::black();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    if (camera_) {
        Rect v = camera_->viewport();
        SDL_Rect clip{static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y)),
                      static_cast<int>(std::lround(v.w)), static_cast<int>(std::lround(v.h))};
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        // The bar colour is cleared only when the viewport leaves part of the output uncovered;
        // otherwise the background fill below already paints every pixel.
        if (clip.x > 0 || clip.y > 0 || clip.w < ow || clip.h < oh) {
            SDL_SetRenderDrawColor(renderer_, bars.r8(), bars.g8(), bars.b8(), 255);
            SDL_RenderClear(renderer_);
        }
        Color bg = camera_->background;
        SDL_SetRenderDrawColor(renderer_, bg.r8(), bg.g8(), bg.b8(), 255);
        SDL_RenderFillRect(renderer_, &clip);
        SDL_RenderSetClipRect(renderer_, &clip);
    } else {
        SDL_SetRenderDrawColor(renderer_, bars.r8(), bars.g8(), bars.b8(), 255);
        SDL_RenderClear(renderer_);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Later items paint over earlier ones, so the draw list's order is the stacking order. BLEND
    // is the resting mode here; a helper that switches it off must restore it.
    for (const DrawItem& item : scene.drawList()) item.renderer->render(*this, item.world);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Eviction waits until the items are drawn, when no cached pointer is still held.
    evictTexts();
}

// Fills a polygon given in screen pixels, wound either way. The outline must be convex, because
// the interior is cut by walking down its two sides. Fewer than three points or a fully
// transparent colour draws nothing.
void SdlCanvas::fillPolygon(const std::vector<Vec2>& pts, Color color, bool antialias) {
    std::size_t n = pts.size();
    if (n < 3 || color.a <= 0) return;
    verts_.clear();
    indices_.clear();
    SDL_Color c = toSdl(color);
    SDL_Color edge = c;
    edge.a = 0;
    // Shoelace sum: twice the signed area, whose sign tells the winding. For (0,0), (1,0), (1,1),
    // (0,1) it is 2, so outward is 1 and the first edge's normal becomes (0,-1), pointing away
    // from the square.
    float area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    float outward = area > 0 ? 1.f : -1.f;
    auto vertex = [&](Vec2 p, SDL_Color col) {
        verts_.push_back(SDL_Vertex{{p.x, p.y}, col, {0, 0}});
        return static_cast<int>(verts_.size() - 1);
    };
    // The interior is cut top to bottom into thin slabs (a zig-zag between the two sides)
    // rather than a fan from the centre: a software rasterizer scans each triangle's
    // bounding box, and a fan's boxes overlap many times over.
    auto interior = [&](int first, int stride) {
        // Starts at the point with the smallest y and adds one triangle per step, n - 2 in all.
        // The stride lets the same walk serve plain vertices (1) and the inner ring, which sits at
        // even indices (2).
        std::size_t top = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (pts[i].y < pts[top].y) top = i;
        }
        auto idx = [&](std::size_t i) { return first + stride * static_cast<int>(i % n); };
        // Adding n keeps the left index from dropping below zero when top is 0, as these are
        // unsigned; idx wraps both with a modulo.
        std::size_t l = top + n - 1, r = top + 1;  // walk down both sides from the top
        indices_.insert(indices_.end(), {idx(top), idx(r), idx(l)});
        while ((r + 1) % n != l % n && r % n != l % n) {
            std::size_t nr = r + 1, nl = l - 1;
            // Advancing the side whose next point is higher keeps both sides level, and so the
            // slabs thin.
            if (pts[nr % n].y <= pts[nl % n].y) {
                indices_.insert(indices_.end(), {idx(l), idx(r), idx(nr)});
                r = nr;
            } else {
                indices_.insert(indices_.end(), {idx(l), idx(r), idx(nl)});
                l = nl;
            }
        }
    };
    if (!antialias) {
        for (Vec2 p : pts) vertex(p, c);
        interior(0, 1);
    } else {
        // Inner ring in full colour, outer ring one pixel further out and transparent:
        // the interpolated alpha smooths the edge.
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 prev = pts[(i + n - 1) % n], p = pts[i], next = pts[(i + 1) % n];
            auto normal = [&](Vec2 a, Vec2 b) {
                Vec2 d = b - a;
                float len = d.length();
                // Coincident points, as where two full-radius corner arcs meet, have no direction;
                // a zero normal avoids dividing by their length.
                if (len < 1e-6f) return Vec2{0, 0};
                return Vec2{d.y, -d.x} * (outward / len);
            };
            Vec2 n1 = normal(prev, p), n2 = normal(p, next);
            Vec2 nm = n1 + n2;
            float len = nm.length();
            nm = len > 1e-6f ? nm / len : n1;
            // Dividing by the half-angle's cosine keeps the band one pixel wide measured across
            // the edges. At a right angle the cosine is 0.707, so normals (0,-1) and (1,0) give
            // (1,-1) and each ring moves by half of that. The floor of 0.5 limits sharp corners to
            // one pixel of offset per ring.
            float cosHalf = std::max(0.5f, nm.x * n1.x + nm.y * n1.y);
            nm = nm / cosHalf;
            vertex(p - nm * 0.5f, c);
            vertex(p + nm * 0.5f, edge);
        }
        // Two triangles per edge join the inner ring (even indices) to the outer one (odd); the
        // modulo closes the loop at the last point.
        for (std::size_t i = 0; i < n; ++i) {
            int in0 = static_cast<int>(2 * i), out0 = in0 + 1;
            int in1 = static_cast<int>(2 * ((i + 1) % n)), out1 = in1 + 1;
            indices_.insert(indices_.end(), {in0, out0, out1, in0, out1, in1});
        }
        interior(0, 2);
    }
    SDL_RenderGeometry(renderer_, nullptr, verts_.data(), static_cast<int>(verts_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

// Returns the mask for a shape of w by h pixels, building it on first use, or null when SDL cannot
// make the surface or texture. The radius comes in half pixels, so 15 means 7.5. Colour is not
// part of the key, as it is applied when copying.
SdlCanvas::CachedMask* SdlCanvas::shapeMask(Shape shape, int w, int h, int radiusHalfPx) {
    auto key = std::make_tuple(static_cast<int>(shape), w, h, radiusHalfPx);
    if (auto it = masks_.find(key); it != masks_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    // White with the shape's coverage as alpha, one pixel of margin for the soft edge.
    int tw = w + 2, th = h + 2;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, tw, th, 32, SDL_PIXELFORMAT_RGBA32);
    if (surf == nullptr) return nullptr;
    float hx = static_cast<float>(w) / 2, hy = static_cast<float>(h) / 2;
    // A radius larger than half a side would make the corner arcs overlap, so it is limited to the
    // shorter half side.
    float r = std::min({static_cast<float>(radiusHalfPx) / 2, hx, hy});
    SDL_LockSurface(surf);
    for (int y = 0; y < th; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(static_cast<char*>(surf->pixels) +
                                               static_cast<std::ptrdiff_t>(y) * surf->pitch);
        // Distances run from the mask's centre to the pixel's centre: with 12 rows, row 0 is at
        // -5.5.
        float py = static_cast<float>(y) + 0.5f - static_cast<float>(th) / 2;
        for (int x = 0; x < tw; ++x) {
            float px = static_cast<float>(x) + 0.5f - static_cast<float>(tw) / 2;
            float d;  // signed distance to the edge in pixels, negative inside
            if (shape == Shape::Circle) {
                // k is 1 on the ellipse's edge. Scaling by the shorter half axis gives the exact
                // distance for a true circle and an approximation for a stretched one.
                float k = std::sqrt((px * px) / (hx * hx) + (py * py) / (hy * hy));
                d = (k - 1) * std::min(hx, hy);
            } else {
                // q is measured from the centre of the corner arc, so straight sides and corners
                // share one formula. With half sides of 10 and r = 4, the point (12, 0) gives qx =
                // 6, qy = -6 and d = 6 - 4 = 2, two pixels outside.
                float qx = std::fabs(px) - (hx - r), qy = std::fabs(py) - (hy - r);
                float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
                d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
            }
            // Coverage falls from 1 to 0 across the pixel centred on the edge: d = -0.25 gives
            // 0.75.
            float a = std::clamp(0.5f - d, 0.f, 1.f);
            row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
            row[x * 4 + 3] = static_cast<uint8_t>(std::lround(a * 255));
        }
    }
    SDL_UnlockSurface(surf);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surf);
    SDL_FreeSurface(surf);
    if (tex == nullptr) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // The corner tile must hold the whole arc plus the margin pixel: r = 7.5 gives 9. Zero tells
    // copyMaskUpright to copy the mask whole.
    int corner = shape == Shape::Circle ? 0 : static_cast<int>(std::ceil(r)) + 1;
    return &(masks_[key] = CachedMask{tex, frame_, tw, th, corner});
}

// Draws an unrotated mask at its own size on whole pixels. topLeft is the corner of the mask with
// its margin, not of the visible shape.
void SdlCanvas::copyMaskUpright(const CachedMask& m, Vec2 topLeft, Color color) {
    SDL_Color c = toSdl(color);
    int x = static_cast<int>(std::lround(topLeft.x)), y = static_cast<int>(std::lround(topLeft.y));
    int R = m.corner, tw = m.w, th = m.h;
    SDL_SetTextureColorMod(m.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(m.texture, c.a);
    // Small masks (and circles) go in one copy; large rounded boxes copy only their corners
    // and fill the rest, which is far cheaper than blending every pixel of the mask.
    if (R == 0 || tw < 48 || th < 48 || 2 * R + 2 > tw || 2 * R + 2 > th) {
        SDL_Rect dst{x, y, tw, th};
        SDL_RenderCopy(renderer_, m.texture, nullptr, &dst);
        return;
    }
    const SDL_Rect corners[4] = {
        {0, 0, R, R}, {tw - R, 0, R, R}, {0, th - R, R, R}, {tw - R, th - R, R, R}};
    // Corners and fills must meet without overlapping, or a translucent colour would blend twice.
    // For a 102 by 62 mask with R = 9, the fills are 84 by 8, 100 by 44 and 84 by 8.
    for (const SDL_Rect& src : corners) {
        SDL_Rect dst{x + src.x, y + src.y, R, R};
        SDL_RenderCopy(renderer_, m.texture, &src, &dst);
    }
    // The mask keeps a transparent pixel of margin; the solid part starts inside it.
    const SDL_Rect fills[3] = {{x + R, y + 1, tw - 2 * R, R - 1},
                               {x + 1, y + R, tw - 2, th - 2 * R},
                               {x + R, y + th - R, tw - 2 * R, R - 1}};
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderFillRects(renderer_, fills, 3);
    if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// Draws a shape centred on the local origin, with size and radius in local units. Curved shapes in
// software try a mask first; axis-aligned rectangles become one snapped fill; the rest goes to
// fillPolygon as an outline.
void SdlCanvas::fillShape(Shape shape, const Affine2& world, Vec2 size, float cornerRadius,
                          Color color) {
    float ppu = camera_ ? camera_->pixelsPerUnit() : 1;
    Vec2 h = size / 2;
    if (color.a <= 0) return;
    // A software renderer pays per triangle and per blended pixel, so it takes the masks;
    // a GPU takes the triangles in one batch.
    if (software_ &&
        (shape == Shape::Circle || (shape == Shape::RoundedRectangle && cornerRadius > 0))) {
        // Curved shapes come from cached coverage masks: exact soft edges, and one cheap
        // copy instead of many small triangles.
        float wpx = world.applyVector({size.x, 0}).length() * ppu;
        // Measuring the transformed axes gives the size on screen even when the shape is rotated.
        float hpx = world.applyVector({0, size.y}).length() * ppu;
        int w = static_cast<int>(std::lround(wpx)), hgt = static_cast<int>(std::lround(hpx));
        if (w < 1 || hgt < 1) return;
        if (w <= 2048 && hgt <= 2048) {
            // The square root of the determinant is the mean scale, so a uniform scale of 2 has
            // determinant 4 and doubles the radius.
            float radPx = std::min({cornerRadius, h.x, h.y}) * ppu *
                          std::sqrt(std::fabs(world.determinant()));
            // Half-pixel steps let nearly equal radii share a mask, and circles ignore the radius
            // so that it cannot split their cache entries.
            int rKey = shape == Shape::Circle ? 0 : static_cast<int>(std::lround(radPx * 2));
            // Without a mask, control falls through to the triangle path below, as it does for
            // shapes over 2048 pixels.
            if (CachedMask* mask = shapeMask(shape, w, hgt, rKey)) {
                // The mask has a pixel of margin; widen the quad to match.
                Vec2 e{h.x * static_cast<float>(w + 2) / static_cast<float>(w),
                       h.y * static_cast<float>(hgt + 2) / static_cast<float>(hgt)};
                // Top-left, top-right, bottom-right, bottom-left, with local y pointing up: the
                // order texturedQuad expects.
                Vec2 corners[4] = {
                    toScreen(world.apply({-e.x, e.y})), toScreen(world.apply({e.x, e.y})),
                    toScreen(world.apply({e.x, -e.y})), toScreen(world.apply({-e.x, -e.y}))};
                bool upright = std::fabs(corners[0].y - corners[1].y) < 1e-3f &&
                               std::fabs(corners[0].x - corners[3].x) < 1e-3f &&
                               corners[1].x > corners[0].x && corners[3].y > corners[0].y;
                if (upright) {
                    // Centring on the exact middle keeps the shape in place although its size was
                    // rounded to whole pixels.
                    Vec2 mid = (corners[0] + corners[2]) / 2;
                    copyMaskUpright(
                        *mask,
                        mid - Vec2{static_cast<float>(mask->w), static_cast<float>(mask->h)} / 2,
                        color);
                } else {
                    texturedQuad(mask->texture, corners, color);
                }
                return;
            }
        }
    }
    std::vector<Vec2> local;
    bool antialias = true;
    if (shape == Shape::Circle) {
        Vec2 r = {std::fabs(world.applyVector({h.x, 0}).length()),
                  std::fabs(world.applyVector({0, h.y}).length())};
        float perimeter = 2 * kPi * std::max(r.x, r.y) * ppu;
        // About one segment per six pixels of outline: a radius of 100 pixels gives 628 / 6 = 104,
        // while tiny circles get 12 and huge ones stop at 128.
        int segs = std::clamp(static_cast<int>(perimeter / 6), 12, 128);
        for (int i = 0; i < segs; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segs);
            local.push_back({h.x * std::cos(a), h.y * std::sin(a)});
        }
    } else if (shape == Shape::RoundedRectangle && cornerRadius > 0) {
        float rad = std::min({cornerRadius, h.x, h.y});
        float radPx = rad * ppu * std::sqrt(std::fabs(world.determinant()));
        int segs = std::clamp(static_cast<int>(radPx / 2), 2, 16);
        Vec2 centres[4] = {{h.x - rad, h.y - rad},
                           {-h.x + rad, h.y - rad},
                           {-h.x + rad, -h.y + rad},
                           {h.x - rad, -h.y + rad}};
        // Each corner sweeps a quarter turn from c * 90 degrees, so the four arcs run round in one
        // direction and the straight sides arise between them.
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i <= segs; ++i) {
                float a =
                    kPi / 2 *
                    (static_cast<float>(c) + static_cast<float>(i) / static_cast<float>(segs));
                local.push_back(centres[c] + Vec2{rad * std::cos(a), rad * std::sin(a)});
            }
        }
    } else {
        local = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
        // Tiles that meet edge to edge must not show seams: snap them to pixels instead.
        antialias = !axisAligned(world);
    }
    if (!antialias) {
        // Axis-aligned rectangle: one pixel-snapped fill.
        Vec2 a = toScreen(world.apply(local[0])), b = toScreen(world.apply(local[2]));
        // Both edges are rounded, not the width: neighbours sharing an edge at 10.4 both land on
        // 10. The min and max are needed because a quarter turn or mirroring can swap the corners.
        float x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
        float y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
        if (x1 <= x0 || y1 <= y0 || color.a <= 0) return;
        SDL_Color c = toSdl(color);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
        // Opaque fills need no blending, which makes them plain memory fills in software.
        if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRectF(renderer_, &r);
        if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return;
    }
    std::vector<Vec2> screen;
    screen.reserve(local.size());
    for (Vec2 p : local) {
        Vec2 s = toScreen(world.apply(p));
        if (!antialias) s = {std::round(s.x), std::round(s.y)};
        screen.push_back(s);
    }
    fillPolygon(screen, color, antialias);
}

// Draws the part of a texture from (0, 0) to (u1, v1) on four screen corners, tinted by color. The
// corners run clockwise on screen from the top left when upright.
void SdlCanvas::texturedQuad(SDL_Texture* tex, const Vec2 corners[4], Color color, float u1,
                             float v1) {
    SDL_Color c = toSdl(color);
    // Upright quads take the plain copy path, much cheaper in the software renderer.
    bool upright = std::fabs(corners[0].y - corners[1].y) < 1e-3f &&
                   std::fabs(corners[0].x - corners[3].x) < 1e-3f && corners[1].x > corners[0].x &&
                   corners[3].y > corners[0].y;
    if (upright && u1 == 1 && v1 == 1) {
        SDL_FRect dst{corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                      corners[3].y - corners[0].y};
        // Within a pixel or two of the texture's own size: copy it unscaled, centred, on
        // whole pixels. Scaled blending copies are slow in software and blur glyphs.
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        // For example, a 50-pixel texture on a quad 51.2 wide at x = 10.3 is drawn 50 wide at
        // round(10.3 + 0.6) = 11.
        if (std::fabs(dst.w - static_cast<float>(tw)) < 2.f &&
            std::fabs(dst.h - static_cast<float>(th)) < 2.f) {
            dst.x = std::round(dst.x + (dst.w - static_cast<float>(tw)) / 2);
            dst.y = std::round(dst.y + (dst.h - static_cast<float>(th)) / 2);
            dst.w = static_cast<float>(tw);
            dst.h = static_cast<float>(th);
        }
        SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(tex, c.a);
        SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
        return;
    }
    // The tint travels in the vertex colours here, so modulation left by an earlier upright copy
    // is set back to neutral.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_Vertex v[4] = {
        {{corners[0].x, corners[0].y}, c, {0, 0}},
        {{corners[1].x, corners[1].y}, c, {u1, 0}},
        {{corners[2].x, corners[2].y}, c, {u1, v1}},
        {{corners[3].x, corners[3].y}, c, {0, v1}},
    };
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, tex, v, 4, idx, 6);
}

// Loads an image once per path. A failure is stored too, as an entry with no texture, so later
// calls return null without touching the disk or logging again. Images stay until the canvas is
// destroyed.
SdlCanvas::CachedImage* SdlCanvas::image(const std::string& path) {
    auto it = images_.find(path);
    if (it != images_.end()) return it->second.texture ? &it->second : nullptr;
    CachedImage img;
    std::filesystem::path file = assetsDir_ / path;
    SDL_Surface* s = IMG_Load(file.c_str());
    if (s == nullptr) {
        log("canvas: cannot load image " + file.string() + ": " + IMG_GetError());
    } else {
        img.texture = SDL_CreateTextureFromSurface(renderer_, s);
        img.w = s->w;
        img.h = s->h;
        SDL_FreeSurface(s);
        // Small images (palette strips) are data: show their pixels sharp.
        if (img.texture && img.w <= 128 && img.h <= 128)
            SDL_SetTextureScaleMode(img.texture, SDL_ScaleModeNearest);
    }
    auto& slot = images_[path] = img;
    return slot.texture ? &slot : nullptr;
}

void SdlCanvas::drawImage(const std::string& path, const Affine2& world, Vec2 size, Color tint) {
    CachedImage* img = image(path);
    if (img == nullptr) return;
    Vec2 h = size / 2;
    Vec2 corners[4] = {toScreen(world.apply({-h.x, h.y})), toScreen(world.apply({h.x, h.y})),
                       toScreen(world.apply({h.x, -h.y})), toScreen(world.apply({-h.x, -h.y}))};
    texturedQuad(img->texture, corners, tint);
}

// Renders one run of text to a texture, or finds it in the cache. Sizes that quantize to the same
// step share an entry. Returns null if the font, surface or texture cannot be had, and such
// failures are not cached.
SdlCanvas::CachedText* SdlCanvas::textTexture(Font font, bool bold, float px,
                                              const std::string& text) {
    int q = SdlFonts::quantize(px);
    auto key = std::make_tuple(static_cast<int>(font), bold, q, text);
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    TTF_Font* f = fonts_.get(font, bold, px);
    if (f == nullptr) return nullptr;
    // White glyphs can be tinted to any colour at draw time, so a colour change needs no new
    // texture.
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (s == nullptr) return nullptr;
    CachedText t;
    t.texture = SDL_CreateTextureFromSurface(renderer_, s);
    t.w = s->w;
    t.h = s->h;
    t.lastUsed = frame_;
    SDL_FreeSurface(s);
    if (t.texture == nullptr) return nullptr;
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    return &(texts_[key] = t);
}

// Keeps one layout per text renderer, keyed by its address, and redoes it when the text or a style
// field differs. Comparing the contents also covers a different renderer that later occupies the
// same address. The plain text colour is left out, as it does not move glyphs.
const TextLayout& SdlCanvas::layoutFor(const TextRenderer& text, const TextStyle& style) {
    CachedLayout& c = layouts_[&text];
    bool same = c.lastUsed > 0 && c.text == text.text && c.style.font == style.font &&
                c.style.size == style.size && c.style.align == style.align &&
                c.style.lineSpacing == style.lineSpacing && c.style.wrapWidth == style.wrapWidth;
    if (!same) {
        c.text = text.text;
        c.style = style;
        c.layout = layoutText(parseRichText(text.text), style, fonts_);
    }
    c.lastUsed = frame_;
    return c.layout;
}

// Trims each cache only when it has grown large, and then drops entries unused for more than two
// frames: at frame 10, one last used at 7 goes and one used at 8 stays. Entries in current use
// survive even above the limits.
void SdlCanvas::evictTexts() {
    if (masks_.size() > 128) {
        for (auto it = masks_.begin(); it != masks_.end();) {
            if (frame_ - it->second.lastUsed > 2) {
                SDL_DestroyTexture(it->second.texture);
                it = masks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (layouts_.size() > 512) {
        std::erase_if(layouts_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > 2; });
    }
    if (texts_.size() < 256) return;
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > 2) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

// Lays text out in screen pixels, then maps each run back through the world transform, so rotation
// and position still apply.
void SdlCanvas::drawText(const TextRenderer& text, const Affine2& world) {
    if (text.text.empty() || text.color.a <= 0) return;
    float ppu = camera_ ? camera_->pixelsPerUnit() : 1;
    float scale = std::sqrt(std::fabs(world.determinant()));
    // k divides positions further down, so a scale or zoom near zero has to stop here.
    if (scale < 1e-4f || ppu <= 0) return;
    // Lay out at the size the text appears on screen, so it is drawn sharp when scaled.
    float k = ppu * scale;
    // Size and wrap width are both scaled by k, which keeps line breaks consistent: size 0.5 at
    // 100 pixels per unit and scale 2 is laid out at 100 pixels.
    TextStyle style{text.font, text.shownSize() * k, text.align, text.lineSpacing, text.width * k};
    const TextLayout& layout = layoutFor(text, style);
    for (const PlacedRun& run : layout.runs) {
        // Trailing spaces show nothing, and dropping them cannot shift the run, which is placed by
        // its left edge.
        std::string visible = run.text;
        while (!visible.empty() && visible.back() == ' ') visible.pop_back();
        if (visible.empty()) continue;
        CachedText* t = textTexture(text.font, run.bold, run.px, visible);
        if (t == nullptr) continue;
        TTF_Font* f = fonts_.get(text.font, run.bold, run.px);
        // run.pos.y is the baseline while the texture starts at the glyph top, so the ascent is
        // subtracted.
        float ascent = f ? static_cast<float>(TTF_FontAscent(f)) : run.px * 0.8f;
        float left = run.pos.x, top = run.pos.y - ascent;
        float w = static_cast<float>(t->w), h = static_cast<float>(t->h);
        // Converts layout pixels, with y down from the top left, to local units with y up from the
        // centre. In a 200 by 100 layout with k = 200, (0, 0) becomes (-0.5, 0.25).
        auto toWorld = [&](float bx, float by) {
            Vec2 local{(bx - layout.width / 2) / k, (layout.height / 2 - by) / k};
            return toScreen(world.apply(local));
        };
        Vec2 corners[4] = {toWorld(left, top), toWorld(left + w, top), toWorld(left + w, top + h),
                           toWorld(left, top + h)};
        // A run's own colour still fades with the whole text: alpha 0.5 in text at 0.5 gives 0.25.
        Color c = run.color ? run.color->withAlpha(run.color->a * text.color.a) : text.color;
        texturedQuad(t->texture, corners, c);
    }
}

// Draws the scene into memory with a software renderer and returns tightly packed RGBA bytes. The
// result is empty for a side that is not positive or exceeds 4096, or when no renderer can be
// made.
std::optional<Image> drawOffscreen(const Scene& scene, SdlFonts& fonts, const std::filesystem::path& assetsDir) {
    const int w = static_cast<int>(scene.screenSize().x), h = static_cast<int>(scene.screenSize().y);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return std::nullopt;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    std::optional<Image> out;
    if (renderer == nullptr) {
        log(std::string("picture: cannot draw: ") + SDL_GetError());
    } else {
        {
            // The inner block ends the canvas, and with it its textures, before the renderer is
            // destroyed below.
            SdlCanvas canvas(renderer, fonts, assetsDir);
            canvas.draw(scene);
            // SDL queues drawing commands; presenting runs them, so the surface holds the finished
            // picture before it is read.
            SDL_RenderPresent(renderer);
        }
        Image img;
        img.width = w;
        img.height = h;
        img.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        SDL_LockSurface(surface);
        // Rows are copied one at a time because the surface's pitch may be larger than w * 4.
        for (int y = 0; y < h; ++y)
            std::memcpy(img.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                        static_cast<const uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                        static_cast<std::size_t>(w) * 4);
        SDL_UnlockSurface(surface);
        out = std::move(img);
    }
    // The renderer goes first, as it draws into the surface.
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    return out;
}

}  // namespace askew
