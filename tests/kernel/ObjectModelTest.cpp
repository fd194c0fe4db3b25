/*
 * Checks the reference counting of plain and pooled objects, the QmSafe helpers built on it, and
 * two bounded text routines. The helper classes make lifetimes visible: counted objects raise and
 * lower an alive counter, named ones log the order of their destruction, and the pools note which
 * elements come back. A plain object dies when its count reaches 0, while a pooled element is also
 * reported to its parent when a Release takes the count from 2 to 1. The counters, logs and pools
 * are locals declared before the objects that point to them, so they outlive those objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <thread>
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

// Keeps the returned pointers without taking or releasing a reference, so a hand-back by itself
// changes no count and the test can go on using the element.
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

// Notes its name in a shared log when it is destroyed, so a test sees the
// order in which a container form gave its elements back.
class NamedObject : public IQmUnknown
{
public:
    NamedObject(char chName, std::vector<char>* pvDestroyed) : m_chName(chName), m_pvDestroyed(pvDestroyed) {}
    ~NamedObject() override { m_pvDestroyed->push_back(m_chName); }

private:
    char m_chName;
    std::vector<char>* m_pvDestroyed;
};

// Counts hand-backs only: safe to be called from several threads.
class CountingPool : public IQmPoolUnknown
{
public:
    bool RecoveryResource(IQmPoolElement* /*pElement*/) override
    {
        ++m_nRecovered;
        return true;
    }
    // Atomic because whichever thread makes the final release calls in here; a vector like
    // RecordingPool's would need a lock.
    std::atomic<int> m_nRecovered{0};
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
    // Release answers the count that remains, here 1 of 2.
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
    // Going from 2 to 1 means the user is done and only the pool's reference is left: the element
    // is handed back, not destroyed.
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
    // The same step from 2 to 1 without a parent: there is no pool to tell, and the element must
    // simply live on.
    EXPECT_EQ(pElement->Release(), 1u);
    EXPECT_EQ(nAlive, 1);
    EXPECT_EQ(pElement->Release(), 0u);
    EXPECT_EQ(nAlive, 0);
}

TEST(ObjectModel, ConcurrentReleasesHandAnElementBackExactlyOnce)
{
    constexpr int c_nThreads = 8;
    constexpr int c_nRounds = 5000;
    int nAlive = 0;
    CountingPool pool;
    auto* pElement = new CountedElement(&nAlive);
    pElement->SetParent(&pool);
    for (int t = 0; t < c_nThreads; ++t)
        pElement->AddRef(); // one reference per thread besides the pool's

    // Holds the threads back until all have been created, so that their loops overlap instead of
    // running one after another.
    std::atomic<bool> bGo{false};
    std::vector<std::thread> vThreads;
    for (int t = 0; t < c_nThreads; ++t)
        vThreads.emplace_back([&] {
            while (!bGo.load())
                std::this_thread::yield();
            // Every thread keeps its own reference through the loop, so only
            // the last final Release may take the count from 2 to 1.
            for (int i = 0; i < c_nRounds; ++i) {
                // The count starts at 9, the pool's reference plus 8. Inside the loop it cannot
                // drop below 2, so none of the 40000 pairs may trigger a hand-back.
                pElement->AddRef();
                pElement->Release();
            }
            pElement->Release();
        });
    bGo.store(true);
    for (auto& thread : vThreads)
        thread.join();

    EXPECT_EQ(pool.m_nRecovered.load(), 1);
    EXPECT_EQ(nAlive, 1);
    EXPECT_EQ(pElement->Release(), 0u); // the pool's reference was the last one
    EXPECT_EQ(nAlive, 0);
}

TEST(SafeRelease, PointerFormsAreNullTolerantAndClearThePointer)
{
    // Two kinds of null are covered: no pointer variable at all, and a variable that holds null.
    QmSafeRelease(static_cast<IQmUnknown**>(nullptr));
    IQmUnknown* pNull = nullptr;
    QmSafeRelease(&pNull);
    QmSafeAddRef(pNull);

    int nAlive = 0;
    IQmUnknown* pObject = new CountedObject(&nAlive);
    IQmUnknown* pCopy = pObject;
    QmSafeAddRef(pObject);
    // Clears only the variable passed in. pCopy still holds the address and now stands for the
    // remaining reference.
    QmSafeRelease(&pObject);
    EXPECT_EQ(pObject, nullptr);
    EXPECT_EQ(nAlive, 1); // the added reference is still on the copy
    QmSafeRelease(&pCopy);
    EXPECT_EQ(nAlive, 0);
}

TEST(SafeRelease, ContainerFormsReleaseEveryElementAndClear)
{
    int nAlive = 0;
    // The null entry checks that the container forms skip empty slots; it adds nothing to the
    // count of 8, which is 2 + 1 + 1 + 2 + 2.
    std::vector<IQmUnknown*> vObjects{new CountedObject(&nAlive), nullptr, new CountedObject(&nAlive)};
    std::list<IQmUnknown*> lObjects{new CountedObject(&nAlive)};
    std::set<IQmUnknown*> setObjects{new CountedObject(&nAlive)};
    std::map<unsigned int, IQmUnknown*> mapObjects{{2u, new CountedObject(&nAlive)}, {1u, new CountedObject(&nAlive)}};
    std::queue<IQmUnknown*> qObjects;
    qObjects.push(new CountedObject(&nAlive));
    qObjects.push(new CountedObject(&nAlive));
    ASSERT_EQ(nAlive, 8);

    // Copying the vector copies bare pointers and no references. The copy is needed because
    // releasing vObjects empties it, and the addresses would be lost with the added references
    // still open.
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

TEST(SafeRelease, ContainerFormsGiveElementsBackInTheirOrder)
{
    std::vector<char> vDestroyed;
    // Each object is made with a single reference, so releasing it destroys it at once and the log
    // shows the release order directly.
    auto Make = [&vDestroyed](char chName) -> IQmUnknown* { return new NamedObject(chName, &vDestroyed); };

    std::vector<IQmUnknown*> vObjects{Make('a'), Make('b'), Make('c')};
    QmSafeRelease(vObjects);
    std::map<unsigned int, IQmUnknown*> mapObjects;
    // Inserted as 3, 1, 2 but named so that ascending keys spell d, e, f; a release in insertion
    // order would log "fde".
    mapObjects[3] = Make('f');
    mapObjects[1] = Make('d');
    mapObjects[2] = Make('e');
    QmSafeRelease(mapObjects); // key order, not insertion order
    std::queue<IQmUnknown*> qObjects;
    for (char chName : {'g', 'h', 'i'})
        qObjects.push(Make(chName));
    QmSafeRelease(qObjects); // front first
    EXPECT_EQ(std::string(vDestroyed.begin(), vDestroyed.end()), "abcdefghi");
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
    // The pointer is null after the first call, so a repeated delete must do nothing.
    QmSafeDeleteObject(&pObject);
}

TEST(TextRoutines, SprintfCutsAndTerminates)
{
    char szBuffer[8];
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    // The full text "12-abcdef" has 9 characters, and that length is returned even though only 4
    // of them and the terminator fit into the 5 bytes.
    EXPECT_EQ(_qmsprintf(szBuffer, 5, "%d-%s", 12, "abcdef"), 9);
    EXPECT_STREQ(szBuffer, "12-a");
    // The byte just past the stated size must keep its fill value.
    EXPECT_EQ(szBuffer[5], 'x');

    std::memset(szBuffer, 'x', sizeof(szBuffer));
    // With size 0 not even a terminator may be written, yet the needed length is still answered.
    EXPECT_EQ(_qmsprintf(szBuffer, 0, "%s", "abc"), 3);
    EXPECT_EQ(szBuffer[0], 'x');
}

TEST(TextRoutines, StrcpyPadsWithNulsAndCuts)
{
    char szBuffer[6];
    std::memset(szBuffer, 'x', sizeof(szBuffer));
    _qmstrcpy(szBuffer, 6, "ab");
    // Compares raw bytes, since a string comparison would stop at the first NUL and miss the
    // padding of the other three.
    EXPECT_EQ(std::memcmp(szBuffer, "ab\0\0\0\0", 6), 0);

    _qmstrcpy(szBuffer, 6, "abcdefgh");
    EXPECT_EQ(std::memcmp(szBuffer, "abcde\0", 6), 0);

    std::memset(szBuffer, 'x', sizeof(szBuffer));
    // A null source, a null destination and a zero size are each ignored; the source case must not
    // even empty the buffer.
    _qmstrcpy(szBuffer, 6, nullptr);
    _qmstrcpy(nullptr, 6, "ab");
    _qmstrcpy(szBuffer, 0, "ab");
    EXPECT_EQ(szBuffer[0], 'x');
}
