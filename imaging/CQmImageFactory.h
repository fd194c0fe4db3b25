/*
 * Declares a stateless image factory whose LoadImage overloads differ by source and whose private
 * constructor leaves CreateInstance as the way to make one.
 */
#pragma once

#include "IQmImageFactory.h"

// Every image it makes is a CQmMatImage.
class CQmImageFactory : public IQmImageFactory
{
public:
    static bool CreateInstance(IQmImageFactory** ppFactory);

    bool LoadImage(const char* pPath, IQmImage** ppImage) override;
    bool LoadImage(unsigned char* pBuffer, unsigned int nLength, IQmImage** ppImage) override;
    bool LoadImage(SQmKPImageData* pData, IQmImage** ppImage) override;

private:
    CQmImageFactory() = default;
    ~CQmImageFactory() override = default;
};
