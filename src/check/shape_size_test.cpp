/*
 * Checks the size arithmetic on shapes built by hand, with no cloud call. The flexible cases run
 * one table through sizeRanges and flexibleSizeProblems and compare the finished texts, so a
 * changed word, number or order fails them. The fixed-shape test alters one shape step by step, so
 * its later expectations depend on the edits before them.
 */
#include "check/shape_size.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

// VM.Standard.A1.Flex as ListShapes lists it.
Shape ampere() {
  // The ranges are wide enough that the ratio of 1 to 64 GB per OCPU can be broken while both
  // values fit their own range, as 1 OCPU with 200 GB does.
  Shape shape;
  shape.shape = "VM.Standard.A1.Flex";
  shape.isFlexible = true;
  shape.ocpuOptions = ValueRange{1, 80};
  shape.memoryOptions = ValueRange{1, 512};
  shape.memoryPerOcpu = ValueRange{1, 64};
  return shape;
}

// A nullopt leaves the shape's own range as it is, since `narrowed` then has no image bound to
// apply.
ShapeCompatibility imageBounds(std::optional<ValueRange> ocpus, std::optional<ValueRange> memory) {
  return ShapeCompatibility{"VM.Standard.A1.Flex", ocpus, memory};
}

TEST(ShapeSize, OneLinePerBrokenBoundWithValuesThatFitEveryRange) {
  struct Case {
    std::string_view name;
    InstanceSize wanted;
    std::optional<ShapeCompatibility> image;
    std::vector<std::pair<std::string, std::string>> problems;  // found, advice
  };
  // For 4 OCPUs and 0.5 GB the memory first moves to 1, but 4 OCPUs need at least 4 GB, so the
  // advice is 4. For 90 OCPUs and 96 GB the OCPUs become 80, which need at least 80 GB, so 96
  // stays and goes unmentioned. With an image minimum of 1e+300 GB no overlap is left for memory
  // or OCPUs, and each line gives its separately clamped value.
  const Case cases[] = {
      {"a size within every range", {4, 24}, imageBounds(ValueRange{1, 4}, ValueRange{1, 24}), {}},
      {"too much memory for one OCPU",
       {1, 200},
       std::nullopt,
       {{"OCI_MEMORY_IN_GBS=200 with OCI_OCPUS=1 is 200 GB per OCPU, outside 1 to 64 GB per OCPU "
         "for VM.Standard.A1.Flex",
         "set OCI_MEMORY_IN_GBS=64"}}},
      {"too little memory for four OCPUs",
       {4, 2},
       std::nullopt,
       {{"OCI_MEMORY_IN_GBS=2 with OCI_OCPUS=4 is 0.5 GB per OCPU, outside 1 to 64 GB per OCPU "
         "for VM.Standard.A1.Flex",
         "set OCI_MEMORY_IN_GBS=4"}}},
      {"the image's narrower OCPU bound is named as the image's",
       {8, 24},
       imageBounds(ValueRange{1, 4}, std::nullopt),
       {{"OCI_OCPUS=8 is outside 1 to 4 for VM.Standard.A1.Flex with this image",
         "set OCI_OCPUS=4"}}},
      {"a wider image bound leaves the shape's",
       {90, 96},
       imageBounds(ValueRange{1, 100}, std::nullopt),
       {{"OCI_OCPUS=90 is outside 1 to 80 for VM.Standard.A1.Flex", "set OCI_OCPUS=80"}}},
      {"memory below the image's bound moves up to what the OCPUs need",
       {4, 0.5},
       imageBounds(std::nullopt, ValueRange{1, 24}),
       {{"OCI_MEMORY_IN_GBS=0.5 is outside 1 to 24 GB for VM.Standard.A1.Flex with this image",
         "set OCI_MEMORY_IN_GBS=4"}}},
      {"unset OCPUs and memory break both ranges, each its own line",
       {0, 0},
       std::nullopt,
       {{"OCI_OCPUS=0 is outside 1 to 80 for VM.Standard.A1.Flex", "set OCI_OCPUS=1"},
        {"OCI_MEMORY_IN_GBS=0 is outside 1 to 512 GB for VM.Standard.A1.Flex",
         "set OCI_MEMORY_IN_GBS=1"}}},
      {"fewer OCPUs alone would leave too little memory per OCPU, so memory goes with them",
       {100, 10},
       std::nullopt,
       {{"OCI_OCPUS=100 is outside 1 to 80 for VM.Standard.A1.Flex",
         "set OCI_OCPUS=80 and OCI_MEMORY_IN_GBS=80"}}},
      {"bounds and sizes beyond any integer are shown as they read",
       {static_cast<double>(1e30f), 24},
       imageBounds(std::nullopt, ValueRange{1e300, 1e300}),
       {{"OCI_OCPUS=1e+30 is outside 1 to 80 for VM.Standard.A1.Flex", "set OCI_OCPUS=80"},
        {"OCI_MEMORY_IN_GBS=24 is outside 1e+300 to 512 GB for VM.Standard.A1.Flex with this image",
         "set OCI_MEMORY_IN_GBS=1e+300"}}},
      {"when no memory suits the OCPUs, the OCPUs move",
       {48, 24},
       imageBounds(std::nullopt, ValueRange{1, 24}),
       {{"OCI_MEMORY_IN_GBS=24 with OCI_OCPUS=48 is 0.5 GB per OCPU, outside 1 to 64 GB per "
         "OCPU for VM.Standard.A1.Flex",
         "set OCI_OCPUS=24"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problems = flexibleSizeProblems("VM.Standard.A1.Flex", c.wanted,
                                               sizeRanges(ampere(), c.image ? &*c.image : nullptr));
    std::vector<std::pair<std::string, std::string>> got;
    for (const SizeProblem& p : problems) got.emplace_back(p.found, p.advice);
    // Comparing whole lists also pins the number of problems and their order, OCPUs before memory;
    // an empty list means the size is allowed.
    EXPECT_EQ(got, c.problems);
  }
}

TEST(ShapeSize, AFixedShapeWantsItsOwnSizeSent) {
  Shape micro;
  micro.shape = "VM.Standard.E2.1.Micro";
  micro.ocpus = 1;
  micro.memoryInGBs = 1;
  // `ocpus` is a plain count, not a range, so setting it does not make the shape flexible.
  EXPECT_FALSE(isFlexible(micro));
  EXPECT_EQ(fixedSize(micro), "1 OCPU and 1 GB");
  EXPECT_EQ(fixedSizeProblem(micro, {1, 1}), std::nullopt);
  const auto both = fixedSizeProblem(micro, {4, 24});
  // ASSERT ends the test on an empty result, because the lines after it read through the optional.
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->found,
            "VM.Standard.E2.1.Micro is a fixed shape of 1 OCPU and 1 GB, but the launcher asks "
            "for OCI_OCPUS=4 and OCI_MEMORY_IN_GBS=24 with every launch");
  EXPECT_EQ(both->advice, "set OCI_OCPUS=1 and OCI_MEMORY_IN_GBS=1");
  // Unset memory is sent as 0.
  const auto memory = fixedSizeProblem(micro, {1, 0});
  ASSERT_TRUE(memory.has_value());
  // The OCPUs match, so the advice names the memory alone, without a joining "and".
  EXPECT_EQ(memory->advice, "set OCI_MEMORY_IN_GBS=1");
  // A size beyond every float is none the launcher can send; it is shown as it reads.
  micro.memoryInGBs = 1e300;
  const auto huge = fixedSizeProblem(micro, {1, 1});
  // 1e300 is above the largest float, so it counts as different before any cast is made.
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(huge->found,
            "VM.Standard.E2.1.Micro is a fixed shape of 1 OCPU and 1e+300 GB, but the launcher "
            "asks for OCI_MEMORY_IN_GBS=1 with every launch");
  EXPECT_EQ(huge->advice, "set OCI_MEMORY_IN_GBS=1e+300");
  // A size ListShapes does not give is not judged.
  micro.memoryInGBs.reset();
  // With the memory gone only the OCPUs are compared; they match, so asking for 6 GB brings no
  // problem.
  EXPECT_EQ(fixedSizeProblem(micro, {1, 6}), std::nullopt);
}

}  // namespace
}  // namespace oci
