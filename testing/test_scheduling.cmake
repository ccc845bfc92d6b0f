# How CTest schedules ocil-tests' tests when it runs several at once; read after the discovered
# tests, whose names gtest_discover_tests lists in ocil-tests_TESTS.

# The tests that wait longest in real time, for the clock of a run that is sped up or for a
# limit to pass, start first: they then end beside the short ones rather than after them. From its
# second run on CTest orders the tests by the times it recorded.
set_tests_properties(
  OptionalSettingsEndToEnd.HeartbeatEveryHourUntilTheInstanceExists
  PeriodicFaults.EveryFaultEndsItsAttemptAndTheNextOneWorksOnTime
  CheckEndToEnd.ReadsThatNeverAnswerEndTheRunWithinAMinute
  FollowLaunchEndToEnd.StateThatNeverSettlesEndsAfterFifteenMinutes
  PROPERTIES COST 1000)

# The memory table moves 16 MiB answers through the fake cloud at real speed under the programs'
# call limits (the check's: 6 s a call): on a busy processor a limit could end a run before its
# line. They run last, one at a time, with no other test beside them.
set(memory_tests ${ocil-tests_TESTS})
list(FILTER memory_tests INCLUDE REGEX "^LargestAnswers/AnswerMemory\\.")
set_tests_properties(${memory_tests} PROPERTIES RUN_SERIAL TRUE)
