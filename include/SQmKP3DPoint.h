/*
 * Three double coordinates that start at zero unless they are set.
 */
#pragma once

struct SQmKP3DPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
