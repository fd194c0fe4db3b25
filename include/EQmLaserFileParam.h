#pragma once

// Selector of IQmLaserFile::SetParam; formats that do not take a selector
// answer keErrFileParamNotSupport.
enum EQmLaserFileParam : int
{
    keLaserFileParam_ScanSpeed = 0,     // double, used when at least 8 bytes are given
    keLaserFileParam_BinaryData = 1,    // one byte, non-zero for binary data
    keLaserFileParam_PointCount = 2,    // one byte, non-zero to write a point-count first line
    keLaserFileParam_HasSwingAngle = 3, // int, used when at least 4 bytes are given; 1: lines carry a swing angle
};
