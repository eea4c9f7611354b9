// Channel storage rules: local, external and no storage, write protection,
// arrays with their element binding, index checks and texts, and the host's
// data-flow manager operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "LKArray.h"
#include "LKDFEManager.h"
#include "Logging.h"

namespace {
// Channels log their errors here, so tests read this ring to see what was logged.
CLogger& lvt() { return Logging::GetHostLogger(LARKSPAN_LVT_LOGGER); }

// Raw bit pattern, so a NaN's exact payload can be compared; NaN never equals itself.
uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

class ChannelTest : public ::testing::Test {
protected:
    // Level 7 and an empty ring for each test, so an earlier test's messages or lowered level
    // cannot leak in.
    void SetUp() override {
        lvt().setLevel(7);
        lvt().clear();
    }
    // Restores level 7 because one test lowers it to 1.
    void TearDown() override { lvt().setLevel(7); }
};
}  // namespace

TEST_F(ChannelTest, ScalarsReadAndWriteThroughTheirStorage) {
    Double d(1.5);
    Integer i(7);
    Bool b(true);
    EXPECT_EQ(d.getRefType(), CLKPrimitiveDatatype::REF_LOCAL);
    EXPECT_EQ(d.getRawValue(), 1.5);
    EXPECT_EQ(i.getRawValue(), 7);
    EXPECT_TRUE(b.getRawValue());
    int dims[4] = {0, 0, 0, 0};
    d.getDimension(dims);
    // A scalar reports four dimensions whose product is one.
    EXPECT_EQ(dims[0] * dims[1] * dims[2] * dims[3], 1);
    // Sizes are storage bytes: 8 for a double, 4 for the 32-bit integer.
    EXPECT_EQ(d.getSize(), 8);
    EXPECT_EQ(i.getSize(), 4);

    // External storage: reads and writes go to it, the local value is kept.
    double ext = 3.25;
    int32_t extI = -4;
    d.setRef(&ext);
    i.setRef(&extI);
    EXPECT_EQ(d.getRefType(), CLKPrimitiveDatatype::REF_EXTERNAL);
    EXPECT_EQ(double(d), 3.25);
    d = 9.0;
    i = 11;
    EXPECT_EQ(ext, 9.0);
    EXPECT_EQ(extI, 11);
    // Rebinding local storage shows 1.5 again, since external writes never touched it.
    d.setRefLocal();
    EXPECT_EQ(d.getRawValue(), 1.5);

    // Write protection: the write is skipped, the read is not affected.
    d.enableWriteProtection();
    d = 2.0;
    EXPECT_EQ(d.getRawValue(), 1.5);
    d.disableWriteProtection();
    d = 2.0;
    EXPECT_EQ(d.getRawValue(), 2.0);
    // None of these operations logs anything.
    EXPECT_EQ(lvt().total(), 0u);
}

TEST_F(ChannelTest, ScalarsWithoutStorageReadInvalidAndSkipWrites) {
    Double d(1.0);
    Integer i(5);
    Bool b(true);
    d.setRefInvalid();
    i.setRefInvalid();
    b.setRef(nullptr);
    EXPECT_EQ(d.getRefType(), CLKPrimitiveDatatype::REF_NONE);
    EXPECT_EQ(d.getRef(), nullptr);

    EXPECT_EQ(bits(d.getRawValue()), ~uint64_t(0));  // NaN with all bits set
    // Exactly one entry, at level 2, from that read.
    EXPECT_EQ(lvt().size(), 1u);
    EXPECT_STREQ(lvt().lastText(), "getRawValue: INVALID Reference!");
    EXPECT_EQ(lvt().lastLevel(), 2);

    // Integer and Bool read silently.
    EXPECT_EQ(i.getRawValue(), INT32_MIN);
    EXPECT_FALSE(b.getRawValue());
    // Still one entry: only the Double read logged.
    EXPECT_EQ(lvt().size(), 1u);

    // Writes are skipped; binding the local storage shows the old values.
    d = 4.0;
    i = 6;
    b = false;
    // Local storage still holds the constructor values, which shows the writes while unbound went
    // nowhere.
    d.setRefLocal();
    i.setRefLocal();
    b.setRefLocal();
    EXPECT_EQ(d.getRawValue(), 1.0);
    EXPECT_EQ(i.getRawValue(), 5);
    EXPECT_TRUE(b.getRawValue());

    // With level 2 disabled nothing is logged.
    lvt().setLevel(1);
    // Level 1 disables level 2, so this NaN read adds no entry.
    d.setRefInvalid();
    EXPECT_TRUE(std::isnan(d.getRawValue()));
    EXPECT_EQ(lvt().size(), 1u);
}

TEST_F(ChannelTest, CopyAndCloneKeepTheSourceBinding) {
    double ext = 8.0;
    Double local(2.0);
    Double connected(3.0);
    connected.setRef(&ext);
    Double unbound(4.0);
    unbound.setRefInvalid();

    // Copies keep the source's binding kind: a local copy gets its own storage, an external copy
    // points at the same address, and an unbound copy stays unbound.
    Double a(local), b(connected), c(unbound);
    EXPECT_EQ(a.getRefType(), CLKPrimitiveDatatype::REF_LOCAL);
    a = 5.0;
    EXPECT_EQ(local.getRawValue(), 2.0);  // own local storage
    EXPECT_EQ(b.getRef(), &ext);
    EXPECT_EQ(c.getRefType(), CLKPrimitiveDatatype::REF_NONE);

    // clone keeps the external address as well.
    std::unique_ptr<CLKPrimitiveDatatype> clone(connected.clone());
    EXPECT_EQ(clone->getRef(), &ext);

    Double target(0.0);
    target.copyData(&local);
    EXPECT_EQ(target.getRawValue(), 2.0);
    // copyData from an Integer leaves the Double unchanged.
    Integer notADouble(3);
    target.copyData(&notADouble);
    EXPECT_EQ(target.getRawValue(), 2.0);
}

TEST_F(ChannelTest, ArrayOfSixBindsLocalExternalAndNoStorage) {
    // Six doubles in local storage. The second argument sets write protection, as the protection
    // test with true shows.
    LKArray<Double> arr(6, false);
    // Ref type codes, as the checks below show: 0 means no storage, 1 local and 2 external.
    EXPECT_EQ(arr.getRefType(), 1);
    // 48 bytes: six elements of 8.
    EXPECT_EQ(arr.getSize(), 48);
    int dims[4] = {0, 0, 0, 0};
    arr.getDimension(dims);
    // A one-dimensional array of 6 reports 6 x 1 x 1 x 1.
    EXPECT_EQ(dims[0], 6);
    EXPECT_EQ(dims[1], 1);
    EXPECT_EQ(dims[2], 1);
    EXPECT_EQ(dims[3], 1);
    EXPECT_EQ(arr.getElementType(), Double().getTypeTag());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(arr(i).getRawValue(), 0.0);
    arr(2) = 7.0;
    EXPECT_EQ(arr.getDataPtr()[2], 7.0);

    // With null bound the array has no storage, so element reads give NaN and writes are skipped.
    arr.setRef(nullptr);
    EXPECT_EQ(arr.getRefType(), 0);
    EXPECT_TRUE(std::isnan(arr(2).getRawValue()));
    arr(2) = 1.0;  // skipped

    double other[6] = {10, 11, 12, 13, 14, 15};
    // External storage: elements read and write the caller's buffer, and operator[] reaches it
    // like operator().
    arr.setRef(other);
    EXPECT_EQ(arr.getRefType(), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(arr(i).getRawValue(), other[i]);
    arr[4] = -1.0;
    EXPECT_EQ(other[4], -1.0);

    // Local storage kept the 7.0 written before the array was unbound.
    arr.setRefLocal();
    EXPECT_EQ(arr.getRefType(), 1);
    EXPECT_EQ(arr(2).getRawValue(), 7.0);
}

TEST_F(ChannelTest, ArrayUnboundWithSetRefInvalidNoLongerReadsOldStorage) {
    LKArray<Double> arr(3, false);
    double ext[3] = {1, 2, 3};
    arr.setRef(ext);
    // setRefInvalid drops the external binding, so element 1 reads NaN and the write misses ext.
    arr.setRefInvalid();
    EXPECT_EQ(arr.getRefType(), 0);
    EXPECT_TRUE(std::isnan(arr(1).getRawValue()));
    arr(1) = 9.0;
    EXPECT_EQ(ext[1], 2.0);
}

TEST_F(ChannelTest, AssertIndicesCases) {
    LKArray<Double> arr(6, false);
    // Arguments: write protection, count of dimensions, then their sizes. This is a 2 x 3 array.
    LKArray<Double> matrix(false, 2, 2, 3);
    // Each case gives the array, the index count, four indices, the expected result and the
    // expected level-2 message (null means nothing logged). For the 6-element array, index 6 or -1
    // fails, and so does a nonzero second index; count 0 mismatches, while count 4 passes with
    // zero extra indices. The 2 x 3 array needs count 2 and accepts (1, 2) but not (1, 3).
    struct Case {
        const LKArray<Double>* a;
        int count, i0, i1, i2, i3;
        bool ok;
        const char* log;
    } cases[] = {
        {&arr, 1, 3, 0, 0, 0, true, nullptr},
        {&arr, 1, 0, 0, 0, 0, true, nullptr},
        {&arr, 1, 5, 0, 0, 0, true, nullptr},
        {&arr, 1, 6, 0, 0, 0, false, "assertIndices: Index out of bounds!"},
        {&arr, 1, -1, 0, 0, 0, false, "assertIndices: Index out of bounds!"},
        {&arr, 1, 0, 1, 0, 0, false, "assertIndices: Index out of bounds!"},
        {&arr, 0, 3, 0, 0, 0, false, "assertIndices: Dimension does not match!"},
        {&arr, 4, 3, 0, 0, 0, true, nullptr},
        {&matrix, 1, 0, 0, 0, 0, false, "assertIndices: Dimension does not match!"},
        {&matrix, 2, 1, 2, 0, 0, true, nullptr},
        {&matrix, 2, 1, 3, 0, 0, false, "assertIndices: Index out of bounds!"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so lastText and total refer to this call alone.
        lvt().clear();
        EXPECT_EQ(c.a->assertIndices(c.count, c.i0, c.i1, c.i2, c.i3), c.ok)
            << c.count << " " << c.i0 << " " << c.i1;
        if (c.log) {
            EXPECT_STREQ(lvt().lastText(), c.log);
            EXPECT_EQ(lvt().lastLevel(), 2);
        } else {
            EXPECT_EQ(lvt().total(), 0u);
        }
    }
}

TEST_F(ChannelTest, OutOfRangeElementIsStorageLess) {
    LKArray<Double> arr(2, false);
    arr(0) = 1.0;
    arr(1) = 2.0;
    // An index past the end hands back a spare element with no storage, so the write below lands
    // nowhere.
    Double& spare = arr(2);
    EXPECT_EQ(spare.getRefType(), 0);
    spare = 5.0;  // skipped
    // Even after the spare is bound locally, the next out-of-range access is unbound again, and
    // the real elements keep their values.
    spare.setRefLocal();
    EXPECT_EQ(arr(7).getRefType(), 0);  // handed out unbound again
    EXPECT_EQ(arr(0).getRawValue(), 1.0);
    EXPECT_EQ(arr(1).getRawValue(), 2.0);
}

TEST_F(ChannelTest, ArrayWriteProtectionReachesEveryElement) {
    LKArray<Double> arr(3, true);
    // init sets the array's flag last; the elements keep theirs.
    EXPECT_TRUE(arr.isWriteProtected());
    EXPECT_FALSE(arr(0).isWriteProtected());
    // Protection enabled after construction reaches the elements, so this write is skipped.
    arr.enableWriteProtection();
    arr(1) = 4.0;
    EXPECT_EQ(arr(1).getRawValue(), 0.0);
    arr.disableWriteProtection();
    arr(1) = 4.0;
    EXPECT_EQ(arr(1).getRawValue(), 4.0);
}

TEST_F(ChannelTest, ArrayText) {
    LKArray<Double> two(2, false);
    two(0) = 1.0;
    two(1) = 2.5;
    // Each element prints with %f followed by "; ", and each row ends with a newline.
    EXPECT_EQ(two.ToString(), "1.000000; 2.500000; \n");

    LKArray<Double> cube(false, 3, 1, 2, 2);
    // With sizes 1, 2, 2 each line holds one element, two lines form a block, and blocks are
    // separated by an empty line. The next case shows that a fourth dimension separates its parts
    // with a dashed line.
    EXPECT_EQ(cube.ToString(), "0.000000; \n0.000000; \n\n0.000000; \n0.000000; \n");
    LKArray<Double> four(false, 4, 1, 1, 1, 2);
    EXPECT_EQ(four.ToString(), "0.000000; \n---   ---   ---\n0.000000; \n");

    two.setRef(nullptr);
    // Unbound elements print the all-ones NaN.
    EXPECT_EQ(two.ToString(), std::string("-nan; -nan; \n"));
}

TEST_F(ChannelTest, ArrayCloneAndCopy) {
    LKArray<Double> src(3, false);
    src(0) = 1.0;
    src(2) = 3.0;
    // A clone of a locally bound array gets its own storage, so writing the clone leaves src
    // unchanged.
    std::unique_ptr<LKArray<Double>> local(static_cast<LKArray<Double>*>(src.clone()));
    EXPECT_EQ(local->getRefType(), 1);
    EXPECT_EQ((*local)(2).getRawValue(), 3.0);
    (*local)(2) = 4.0;
    EXPECT_EQ(src(2).getRawValue(), 3.0);

    double ext[3] = {7, 8, 9};
    src.setRef(ext);
    std::unique_ptr<LKArray<Double>> connected(static_cast<LKArray<Double>*>(src.clone()));
    // A clone of an externally bound array points at the same buffer.
    EXPECT_EQ(connected->getRef(), ext);
    EXPECT_EQ((*connected)(1).getRawValue(), 8.0);
    connected->setRefLocal();
    EXPECT_EQ((*connected)(2).getRawValue(), 3.0);  // the source's local buffer

    LKArray<Double> shortArr(2, false);
    // copyData into a shorter array takes only the source's first two values, read through its
    // external binding.
    shortArr.copyData(&src);
    EXPECT_EQ(shortArr(0).getRawValue(), 7.0);
    EXPECT_EQ(shortArr(1).getRawValue(), 8.0);
}

TEST_F(ChannelTest, DataFlowManagerConnectsBindsUnbindsAndProtects) {
    CLKDFEManager dfe;
    Double override(1.0);
    Integer state(0);
    LKArray<Double> axes(3, false);
    // A new name returns 0. The direction and the last argument are kept in the entry as direction
    // and flag.
    EXPECT_EQ(dfe.registerDFE("OverrideCmd", ILKDFEManager::DFE_INPUT, &override, 1), 0);
    EXPECT_EQ(dfe.registerDFE("otgState", ILKDFEManager::DFE_OUTPUT, &state, 1), 0);
    EXPECT_EQ(dfe.registerDFE("axisQCmd", ILKDFEManager::DFE_OUTPUT, &axes, 0), 0);
    // A null name is rejected with -1.
    EXPECT_EQ(dfe.registerDFE(nullptr, 0, &state, 1), -1);
    ASSERT_NE(dfe.find("axisQCmd"), nullptr);
    EXPECT_EQ(dfe.find("axisQCmd")->flag, 0);
    EXPECT_EQ(dfe.find("otgState")->direction, 1);

    double ext = 0.5;
    // connect binds the named channel to the given external storage.
    EXPECT_TRUE(dfe.connect("OverrideCmd", &ext));
    EXPECT_EQ(override.getRefType(), 2);
    EXPECT_EQ(override.getRawValue(), 0.5);
    double axesExt[3] = {1, 2, 3};
    EXPECT_TRUE(dfe.connect("axisQCmd", axesExt));
    axes(1) = 5.0;
    EXPECT_EQ(axesExt[1], 5.0);

    // Protection set through the manager blocks element writes, so the external 5.0 stays.
    EXPECT_TRUE(dfe.setWriteProtection("axisQCmd", true));
    axes(1) = 6.0;
    EXPECT_EQ(axesExt[1], 5.0);
    EXPECT_TRUE(dfe.setWriteProtection("axisQCmd", false));

    // unbind leaves a channel without storage: array elements read NaN and an Integer reads
    // INT32_MIN.
    EXPECT_TRUE(dfe.unbind("axisQCmd"));
    EXPECT_TRUE(std::isnan(axes(0).getRawValue()));
    EXPECT_TRUE(dfe.unbind("otgState"));
    EXPECT_EQ(state.getRawValue(), INT32_MIN);
    // bindLocal brings back the value kept in local storage.
    EXPECT_TRUE(dfe.bindLocal("OverrideCmd"));
    EXPECT_EQ(override.getRawValue(), 1.0);
    // An unknown name returns false.
    EXPECT_FALSE(dfe.connect("missing", &ext));

    Double other(2.0);
    // Registering an existing name replaces its channel and returns 1, and the entry count stays
    // three.
    EXPECT_EQ(dfe.registerDFE("OverrideCmd", 0, &other, 1), 1);
    EXPECT_EQ(dfe.channel("OverrideCmd"), &other);
    EXPECT_EQ(dfe.size(), 3u);
}
