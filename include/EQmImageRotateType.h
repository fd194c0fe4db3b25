#pragma once

// How QmImageUtils::RotateImage turns a picture. Any other value turns it by
// 90 degrees counter-clockwise, as keImageRotateType_Rotate90CCW does.
enum EQmImageRotateType : int
{
    keImageRotateType_Transpose = 1, // rows become columns
    keImageRotateType_Rotate90CCW = 2,
    keImageRotateType_Rotate90CW = 3,
    keImageRotateType_FlipHorizontal = 4, // mirrors each row
};
