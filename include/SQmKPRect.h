#pragma once

// Rectangle in pixels; right and bottom are exclusive.
struct SQmKPRect
{
    int nLeft = 0;
    int nRight = 0;
    int nTop = 0;
    int nBottom = 0;
};
