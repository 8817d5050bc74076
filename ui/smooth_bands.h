// The colour bands of one triangle of the smooth display: the triangle cut along ascending
// contour levels into polygons, each with the class of the values it holds (the band below
// level k has class k, the band above the last level crossed the class after it).
#pragma once
#include "core/data_set.h"
#include "core/display_window.h"

#include <cstdint>
#include <vector>

struct Band_Point {
    int32_t x = 0, y = 0;
};
struct Band_Polygon {
    Band_Point point[6];
    int32_t count = 0;
    int32_t colour_class = 0;
};

// Appends the bands of the triangle (pixel corners, values) to `out`. Where an edge's two
// values are equal its crossing is its first corner, so flat and zero values give no NaN.
void Triangle_Bands(const Band_Point* corner, const float* value, const float* levels, int32_t n,
                    std::vector<Band_Polygon>& out);

// The block that colours face `k` of a section and the block whose face is drawn, and the
// face's corners as (horizontal, vertical) pairs (ui/model_sections.cpp).
void Section_Block_Pair(const Data_Set& ds, const Display_Window& display, int32_t section, int32_t k,
                        int64_t& value_block, int64_t& shape_block);
void Section_Face(const Display_Window& display, const Model_Block& block, double* h, double* v);
