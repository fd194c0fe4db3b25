#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "IQmMessageTransfer.h"
#include "QmErrorCodes.h"
#include "kernel/QmUniqueRef.h"
#include "logging/QmFailureLog.h"

namespace {

// A message that records its own end; a hook may run client code from
// IsCancel or from the destructor.
class TestMessage : public IQmMessage
{
public:
    // The counter is written from the destructor, so it has to outlive the message; null turns
    // counting off.
    TestMessage(int nId, bool bCancel, int* pnDestroyed = nullptr)
        : m_nId(nId), m_bCancel(bCancel), m_pnDestroyed(pnDestroyed)
    {
    }
    ~TestMessage() override
    {
        if (m_pnDestroyed != nullptr)
            ++*m_pnDestroyed;
        if (m_fnOnDestroy)
            m_fnOnDestroy();
    }
    void ReservedOperation1() override {}
    void ReservedOperation2() override {}
    bool IsCancel() override
    {
        if (m_fnOnIsCancel)
            m_fnOnIsCancel();
        return m_bCancel;
    }
    unsigned int RefCount() const { return _GetRefCount(); }

    const int m_nId;
    const bool m_bCancel;
    int* const m_pnDestroyed;
    std::function<void()> m_fnOnIsCancel;
    std::function<void()> m_fnOnDestroy;
};

class MessageTransferTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QmCreateMessageTransfer(m_pIQueue.Put())); }

    // Answers the id of the next delivered message, or -1.
    int TakeId()
    {
        IQmMessage* pIMessage = nullptr;
        if (m_pIQueue->GetMessage(&pIMessage) != keErrSuccess)
            return -1;
        // The downcast holds because these tests push nothing but TestMessage objects. The id is
        // read before Release, which may destroy the message.
        const int nId = static_cast<TestMessage*>(pIMessage)->m_nId;
        pIMessage->Release();
        return nId;
    }

    // Pushes a new message and hands the queue the only reference.
    void PushNew(int nId, bool bCancel, int* pnDestroyed = nullptr)
    {
        auto* pMessage = new TestMessage(nId, bCancel, pnDestroyed);
        ASSERT_EQ(m_pIQueue->PushMessage(pMessage), keErrSuccess);
        pMessage->Release();
    }

    QmUniqueRef<IQmMessageTransfer> m_pIQueue;
};

} // namespace

TEST(MessageTransferFactory, NullOutPointerFails)
{
    EXPECT_FALSE(QmCreateMessageTransfer(nullptr));
}

TEST_F(MessageTransferTest, DeliversInArrivalOrder)
{
    for (int nId = 0; nId < 5; ++nId)
        PushNew(nId, false);
    for (int nId = 0; nId < 5; ++nId)
        EXPECT_EQ(TakeId(), nId);
    EXPECT_EQ(TakeId(), -1);
}

TEST_F(MessageTransferTest, PushTakesAReferenceAndGetHandsItOver)
{
    auto* pMessage = new TestMessage(7, false);
    ASSERT_EQ(m_pIQueue->PushMessage(pMessage), keErrSuccess);
    // One reference from creation plus the one PushMessage took.
    EXPECT_EQ(pMessage->RefCount(), 2u);
    IQmMessage* pIOut = nullptr;
    ASSERT_EQ(m_pIQueue->GetMessage(&pIOut), keErrSuccess);
    EXPECT_EQ(pIOut, pMessage);
    // Still 2: the queue's own reference moved to pIOut. A queue that added one for the caller and
    // kept its own would show 3.
    EXPECT_EQ(pMessage->RefCount(), 2u);
    pIOut->Release();
    pMessage->Release();
}

TEST_F(MessageTransferTest, NullMessageIsRefused)
{
    EXPECT_EQ(m_pIQueue->PushMessage(nullptr), keErrInvalidParam);
    EXPECT_EQ(TakeId(), -1);
}

TEST_F(MessageTransferTest, CancelledMessagesAreReleasedAndSkipped)
{
    int nDestroyed = 0;
    PushNew(1, true, &nDestroyed);
    PushNew(2, false, &nDestroyed);
    EXPECT_EQ(TakeId(), 2);
    EXPECT_EQ(nDestroyed, 2); // the dropped one by the queue, the other by TakeId

    PushNew(3, true, &nDestroyed);
    PushNew(4, true, &nDestroyed);
    IQmMessage* pIOut = nullptr;
    // A queue holding only cancelled messages answers like an empty one, after dropping them all
    // in a single call.
    EXPECT_EQ(m_pIQueue->GetMessage(&pIOut), keErrUnknown);
    EXPECT_EQ(pIOut, nullptr);
    EXPECT_EQ(nDestroyed, 4);
    PushNew(5, false, &nDestroyed);
    EXPECT_EQ(TakeId(), 5);
}

TEST_F(MessageTransferTest, DestructionReleasesWhatIsLeft)
{
    int nDestroyed = 0;
    PushNew(1, false, &nDestroyed);
    PushNew(2, true, &nDestroyed);
    // Destroys the queue inside the test body, while nDestroyed still exists; the fixture member
    // would otherwise go only after the body's locals.
    m_pIQueue.Reset();
    EXPECT_EQ(nDestroyed, 2);
}

// Client code reached from the queue may call back into it: neither IsCancel
// nor the destructor of a dropped message may run under the queue's lock.
TEST_F(MessageTransferTest, ClientCodeMayUseTheQueue)
{
    IQmMessageTransfer* pIQueue = m_pIQueue.Get();
    auto* pDropped = new TestMessage(1, true);
    // Asking message 1 whether it is cancelled pushes 2, and dropping it then pushes 3, so the
    // loop below sees 2 before 3.
    pDropped->m_fnOnIsCancel = [pIQueue] { pIQueue->PushMessage(new TestMessage(2, false)); };
    pDropped->m_fnOnDestroy = [pIQueue] { pIQueue->PushMessage(new TestMessage(3, false)); };
    ASSERT_EQ(pIQueue->PushMessage(pDropped), keErrSuccess);
    // Leaves the queue with the last reference, so the destructor hook runs inside GetMessage and
    // not here.
    pDropped->Release();

    // The hooks' messages carry the creation reference as well as the queue's.
    std::vector<int> vIds;
    IQmMessage* pIOut = nullptr;
    while (pIQueue->GetMessage(&pIOut) == keErrSuccess) {
        vIds.push_back(static_cast<TestMessage*>(pIOut)->m_nId);
        pIOut->Release();
        pIOut->Release();
    }
    EXPECT_EQ(vIds, (std::vector<int>{2, 3}));
}

// A message whose IsCancel throws cannot say it was cancelled: it is handed
// out rather than lost, and the queue goes on.
TEST_F(MessageTransferTest, MessageWhoseIsCancelThrowsIsDelivered)
{
    CQmFailureLog log;
    ASSERT_TRUE(log.IsOpen());
    auto* pUnsure = new TestMessage(1, true);
    pUnsure->m_fnOnIsCancel = [] { throw std::runtime_error("broke"); };
    ASSERT_EQ(m_pIQueue->PushMessage(pUnsure), keErrSuccess);
    pUnsure->Release();
    PushNew(2, false);
    EXPECT_EQ(TakeId(), 1);
    EXPECT_EQ(TakeId(), 2);
    EXPECT_EQ(log.Failures(), std::vector<std::string>{"Message IsCancel Threw broke"});
}

TEST_F(MessageTransferTest, ProducersOnManyThreadsKeepTheirOrder)
{
    constexpr int c_nProducers = 4;
    constexpr int c_nPerProducer = 500;
    std::vector<std::thread> vProducers;
    for (int p = 0; p < c_nProducers; ++p)
        vProducers.emplace_back([this, p] {
            // Each producer owns a block of 500 ids, so an id names its source: 1203 is item 203
            // of producer 2.
            for (int i = 0; i < c_nPerProducer; ++i)
                PushNew(p * c_nPerProducer + i, false);
        });

    std::vector<int> vNext(c_nProducers, 0);
    int nTaken = 0;
    while (nTaken < c_nProducers * c_nPerProducer) {
        // -1 only means the queue is empty at this moment; the producers may still be pushing, so
        // the loop tries again.
        const int nId = TakeId();
        if (nId < 0)
            continue;
        const int p = nId / c_nPerProducer;
        // Blocks may interleave freely, but within one block the items must arrive without a gap,
        // a repeat or a swap.
        ASSERT_EQ(nId % c_nPerProducer, vNext[p]);
        ++vNext[p];
        ++nTaken;
    }
    for (auto& producer : vProducers)
        producer.join();
}
