// Reference counts, the two smart pointers and deleteObjectPointer.
#include <gtest/gtest.h>

#include <cstdint>

#include "LKUtils.h"
#include "Logging.h"
#include "RefCount.h"

namespace {
// Counts destructor runs of both Counted and Service; SetUp resets it before each test.
int g_destroyed = 0;

class Counted : public CRefCount {
public:
    ~Counted() override { ++g_destroyed; }
    // A count of -1 is the state CRefCount treats as already deleted.
    void markDeleted() { m_refCount = -1; }
};

// Reached through a virtual base, as the host's interfaces are.
class IService : public virtual CRefCount {
public:
    virtual int answer() const = 0;
};
class Service : public IService {
public:
    int answer() const override { return 42; }
    ~Service() override { ++g_destroyed; }
    void markDeleted() { m_refCount = -1; }
};

CLogger& os() { return Logging::GetHostLogger(OS_LOGGER); }

class RefCountTest : public ::testing::Test {
protected:
    // Clears the OS logger so that contains() and total() see only this test's messages.
    void SetUp() override {
        g_destroyed = 0;
        os().setLevel(7);
        os().clear();
    }
};
}  // namespace

TEST_F(RefCountTest, AddRefAndRelease) {
    Counted* c = new Counted;
    EXPECT_EQ(c->GetRefCount(), 0);
    // AddRef returns 0 on success, not the new count. Release returns 1 only when it destroyed the
    // object.
    EXPECT_EQ(c->AddRef(), 0);
    EXPECT_EQ(c->AddRef(), 0);
    EXPECT_EQ(c->GetRefCount(), 2);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(c->Release(), 1);  // the last reference destroys
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(os().total(), 0u);
}

TEST_F(RefCountTest, OperationsOnADeletedObjectReportMisuse) {
    Counted* c = new Counted;
    c->markDeleted();
    EXPECT_EQ(c->AddRef(), 1);
    EXPECT_TRUE(os().contains("Trying to add reference to deleted object.", 2));
    // The deleted object's Release returns -2147483647, which as a 32-bit word is 0x80000001. The
    // count stays -1, nothing is destroyed and the test deletes the object itself.
    EXPECT_EQ(c->Release(), -2147483647);
    EXPECT_EQ(static_cast<uint32_t>(c->Release()), 0x80000001u);
    EXPECT_TRUE(os().contains("Trying to release deleted object", 2));
    EXPECT_EQ(c->GetRefCount(), -1);
    EXPECT_EQ(g_destroyed, 0);
    delete c;
}

TEST_F(RefCountTest, TPointerHoldsOneReference) {
    Counted* a = new Counted;
    Counted* b = new Counted;
    {
        TPointer<Counted> p;
        EXPECT_EQ(p.get(), nullptr);
        p = a;
        EXPECT_EQ(a->GetRefCount(), 1);
        TPointer<Counted> q(p);
        EXPECT_EQ(a->GetRefCount(), 2);
        q = b;  // releases a once, references b
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(b->GetRefCount(), 1);
        // The count stays at 1. Releasing the old object before taking the new reference would
        // have destroyed a here.
        p = p.get();  // re-assigning the held object keeps it alive
        EXPECT_EQ(a->GetRefCount(), 1);
        p = b;  // a's last reference: destroyed
        EXPECT_EQ(g_destroyed, 1);
        EXPECT_EQ(b->GetRefCount(), 2);
    }
    // p and q both hold b with a count of 2. Each releases it on leaving scope, and the second
    // release destroys b.
    EXPECT_EQ(g_destroyed, 2);  // both pointers released b
}

TEST_F(RefCountTest, PointersRefuseDeletedObjects) {
    // Assigning an object marked deleted leaves the pointer null and logs. The TIPointer message
    // has no final period, as the last check pins down.
    Counted dead;
    dead.markDeleted();
    TPointer<Counted> p;
    p = &dead;
    EXPECT_EQ(p.get(), nullptr);
    EXPECT_TRUE(os().contains("TPointer: Trying to reference to already deleted object.", 2));

    Service deadService;
    deadService.markDeleted();
    TIPointer<IService> ip;
    ip = &deadService;
    EXPECT_EQ(ip.get(), nullptr);
    EXPECT_TRUE(os().contains("TIPointer: Trying to reference to already deleted object", 2));
    EXPECT_FALSE(os().contains("TIPointer: Trying to reference to already deleted object.", 2));
}

TEST_F(RefCountTest, NullAccessIsLogged) {
    TPointer<Counted> p;
    // operator-> on an empty pointer logs and returns null. Both pointer kinds log the same
    // TPointer text.
    EXPECT_EQ(p.operator->(), nullptr);
    EXPECT_TRUE(os().contains("TPointer access to null pointer. Pagefault incomming...", 2));
    os().clear();
    TIPointer<IService> ip;
    EXPECT_EQ(ip.operator->(), nullptr);
    EXPECT_TRUE(os().contains("TPointer access to null pointer. Pagefault incomming...", 2));
}

TEST_F(RefCountTest, TIPointerThroughTheVirtualBase) {
    {
        // Reference counting works through the virtual CRefCount base, reached only by way of the
        // interface.
        TIPointer<IService> p(new Service);
        EXPECT_EQ(p->answer(), 42);
        EXPECT_EQ(p->GetRefCount(), 1);
        TIPointer<IService> q = p;
        EXPECT_EQ(q->GetRefCount(), 2);
    }
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RefCountTest, DeleteObjectPointer) {
    // A null pointer is accepted and destroys nothing.
    deleteObjectPointer<Counted>(nullptr);
    EXPECT_EQ(g_destroyed, 0);
    deleteObjectPointer(new Counted);
    EXPECT_EQ(g_destroyed, 1);
}
