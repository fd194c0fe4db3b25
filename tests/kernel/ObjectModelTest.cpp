#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <queue>
#include <set>
#include <vector>

#include "IQmUnknown.h"
#include "QmSafeRelease.h"
#include "QmText.h"

namespace {

// Counts how many objects of this kind are alive.
class CountedObject : public IQmUnknown
{
public:
    explicit CountedObject(int* pnAlive) : m_pnAlive(pnAlive) { ++*m_pnAlive; }
    ~CountedObject() override { --*m_pnAlive; }

private:
    int* m_pnAlive;
};

class RecordingPool : public IQmPoolUnknown
{
public:
    bool RecoveryResource(IQmPoolElement* pElement) override
    {
        m_vRecovered.push_back(pElement);
        return true;
    }
    std::vector<IQmPoolElement*> m_vRecovered;
};

class CountedElement : public IQmPoolElement
{
public:
    explicit CountedElement(int* pnAlive) : m_pnAlive(pnAlive) { ++*m_pnAlive; }
    ~CountedElement() override { --*m_pnAlive; }
    void ClearResource() override {}

private:
    int* m_pnAlive;
};

} // namespace

TEST(ObjectModel, NewObjectCarriesOneReference)
{
    int nAlive = 0;
    auto* pObject = new CountedObject(&nAlive);
    pObject->AddRef();
    EXPECT_EQ(pObject->Release(), 1u);
    EXPECT_EQ(nAlive, 1);
    EXPECT_EQ(pObject->Release(), 0u);
    EXPECT_EQ(nAlive, 0);
}

TEST(ObjectModel, PooledElementGoesBackToItsPoolAtTwoToOne)
{
    int nAlive = 0;
    RecordingPool pool;
    auto* pElement = new CountedElement(&nAlive);
    pElement->SetParent(&pool);
    pElement->AddRef(); // lent: the pool's reference and the user's
    EXPECT_EQ(pElement->Release(), 1u);
    ASSERT_EQ(pool.m_vRecovered.size(), 1u);
    EXPECT_EQ(pool.m_vRecovered[0], pElement);
    EXPECT_EQ(nAlive, 1);
    EXPECT_EQ(pElement->Release(), 0u);
    EXPECT_EQ(nAlive, 0);
}

TEST(ObjectModel, ElementWithoutParentStaysAliveAtOne)
{
    int nAlive = 0;
    auto* pElement = new CountedElement(&nAlive);
    pElement->AddRef();
    EXPECT_EQ(pElement->Release(), 1u);
    EXPECT_EQ(nAlive, 1);
    EXPECT_EQ(pElement->Release(), 0u);
    EXPECT_EQ(nAlive, 0);
}

TEST(SafeRelease, PointerFormsAreNullTolerantAndClearThePointer)
{
    QmSafeRelease(static_cast<IQmUnknown**>(nullptr));
    IQmUnknown* pNull = nullptr;
    QmSafeRelease(&pNull);
    QmSafeAddRef(pNull);

    int nAlive = 0;
    IQmUnknown* pObject = new CountedObject(&nAlive);
    IQmUnknown* pCopy = pObject;
    QmSafeAddRef(pObject);
    QmSafeRelease(&pObject);
    EXPECT_EQ(pObject, nullptr);
    EXPECT_EQ(nAlive, 1); // the added reference is still on the copy
    QmSafeRelease(&pCopy);
    EXPECT_EQ(nAlive, 0);
}

TEST(SafeRelease, ContainerFormsReleaseEveryElementAndClear)
{
    int nAlive = 0;
    std::vector<IQmUnknown*> vObjects{new CountedObject(&nAlive), nullptr, new CountedObject(&nAlive)};
    std::list<IQmUnknown*> lObjects{new CountedObject(&nAlive)};
    std::set<IQmUnknown*> setObjects{new CountedObject(&nAlive)};
    std::map<unsigned int, IQmUnknown*> mapObjects{{2u, new CountedObject(&nAlive)}, {1u, new CountedObject(&nAlive)}};
    std::queue<IQmUnknown*> qObjects;
    qObjects.push(new CountedObject(&nAlive));
    qObjects.push(new CountedObject(&nAlive));
    ASSERT_EQ(nAlive, 8);

    std::vector<IQmUnknown*> vCopy = vObjects;
    QmSafeAddRef(vObjects);
    QmSafeRelease(vObjects);
    EXPECT_TRUE(vObjects.empty());
    EXPECT_EQ(nAlive, 8); // the added references are still held
    QmSafeRelease(vCopy);

    QmSafeRelease(lObjects);
    QmSafeRelease(setObjects);
    QmSafeRelease(mapObjects);
    QmSafeRelease(qObjects);
    EXPECT_TRUE(lObjects.empty() && setObjects.empty() && mapObjects.empty() && qObjects.empty());
    EXPECT_EQ(nAlive, 0);
}

TEST(SafeRelease, DeleteFormsNullThePointer)
{
    auto* pBytes = new unsigned char[4];
    QmSafeDeleteArray(&pBytes);
    EXPECT_EQ(pBytes, nullptr);
    int nAlive = 0;
    auto* pObject = new CountedObject(&nAlive);
    QmSafeDeleteObject(&pObject);
    EXPECT_EQ(pObject, nullptr);
    EXPECT_EQ(nAlive, 0);
    QmSafeDeleteObject(&pObject);
}

TEST(TextRoutines, SprintfCutsAndTerminates)
{
    char szBuffer[8];
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    EXPECT_EQ(_qmsprintf(szBuffer, 5, "%d-%s", 12, "abcdef"), 9);
    EXPECT_STREQ(szBuffer, "12-a");
    EXPECT_EQ(szBuffer[5], 'x');

    std::memset(szBuffer, 'x', sizeof(szBuffer));
    EXPECT_EQ(_qmsprintf(szBuffer, 0, "%s", "abc"), 3);
    EXPECT_EQ(szBuffer[0], 'x');
}

TEST(TextRoutines, StrcpyPadsWithNulsAndCuts)
{
    char szBuffer[6];
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    _qmstrcpy(szBuffer, 6, "ab");
    EXPECT_EQ(std::memcmp(szBuffer, "ab\0\0\0\0", 6), 0);

    _qmstrcpy(szBuffer, 6, "abcdefgh");
    EXPECT_EQ(std::memcmp(szBuffer, "abcde\0", 6), 0);

    std::memset(szBuffer, 'x', sizeof(szBuffer));
    _qmstrcpy(szBuffer, 6, nullptr);
    _qmstrcpy(nullptr, 6, "ab");
    _qmstrcpy(szBuffer, 0, "ab");
    EXPECT_EQ(szBuffer[0], 'x');
}
