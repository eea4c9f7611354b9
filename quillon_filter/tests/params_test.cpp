// The first model of a process works on the shared default parameters; later
// models copy them. This runs in its own process so that it creates the first.
#include <gtest/gtest.h>

#include "quillonFilter.h"

TEST(QuillonParameters, FirstModelSharesDefaultsLaterModelsCopyThem) {
    RT_MODEL_quillonFilter* first = quillonFilter();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->errorStatus, nullptr);
    EXPECT_EQ(first->params, &quillonFilter_DefaultParameters);
    EXPECT_FALSE(first->paramIsPrivate);
    EXPECT_EQ(first->params->MaxVelFactor, 1.0);
    EXPECT_EQ(first->params->maxAxSpeed[4], 3.1416);
    EXPECT_EQ(first->params->positionLimitMin[6], -2.6636);

    first->params->MaxVelFactor = 0.5;  // the host changes the first model's parameter
    RT_MODEL_quillonFilter* second = quillonFilter();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->params, &quillonFilter_DefaultParameters);
    EXPECT_TRUE(second->paramIsPrivate);
    EXPECT_EQ(second->params->MaxVelFactor, 0.5);
    second->params->MaxVelFactor = 0.25;
    EXPECT_EQ(quillonFilter_DefaultParameters.MaxVelFactor, 0.5);

    MdlTerminate(second);  // frees its copy
    MdlTerminate(first);   // leaves the shared record in place
    EXPECT_EQ(quillonFilter_DefaultParameters.MaxVelFactor, 0.5);
    RT_MODEL_quillonFilter* third = quillonFilter();
    EXPECT_TRUE(third->paramIsPrivate);
    MdlTerminate(third);
}
