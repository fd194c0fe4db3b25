#pragma once

// Rectangle in pixels: columns nLeft up to nRight, rows nTop up to nBottom,
// right and bottom exclusive.
struct SQmKPROIRect
{
    int nLeft = 0;
    int nRight = 0;
    int nTop = 0;
    int nBottom = 0;
};
