#pragma once

// Integer pixel position; also the position of a picture inside the full
// camera frame.
struct SQmKP2DPoint
{
    int x = 0;
    int y = 0;
};
