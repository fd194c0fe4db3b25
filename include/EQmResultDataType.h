#pragma once

// The layout of a scan line's points. A line does not name its own layout: a
// file attachment or a processing run fixes it for every line it exchanges.
// Stored as a 32-bit integer in the binary laser-line file.
enum EQmResultDataType : int
{
    keResultDataType_3DPosition = 0,   // SQmKP3DPosition, 2D companion SQmKP2DPosition
    keResultDataType_3DPointF = 1,     // SQmKP3DPointF, 2D companion SQmKP2DLRPoint (also below)
    keResultDataType_PointXYZ = 2,     // SQmKPPointXYZ
    keResultDataType_PointXYZRGBA = 3, // SQmKPPointXYZRGBA
    keResultDataType_PointXYZGray = 4, // SQmKPPointXYZGray
    keResultDataType_PointXYZI = 5,    // SQmKPPointXYZI
    keResultDataType_PointRGBA_D = 6,  // SQmKPPointRGBA_D
};

static_assert(sizeof(EQmResultDataType) == 4);

// No layout yet: what a member holds before an attachment or a run fixes one.
constexpr EQmResultDataType keResultDataType_Unset = static_cast<EQmResultDataType>(-1);
