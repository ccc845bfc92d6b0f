# The tests that wait longest in real time, for the clock of a run that is sped up or for a
# limit to pass, start first: in a parallel run they then end beside the short ones rather than
# after them. From its second run on CTest orders the tests by the times it recorded.
set_tests_properties(
  OptionalSettingsEndToEnd.HeartbeatEveryHourUntilTheInstanceExists
  PeriodicFaults.EveryFaultEndsItsAttemptAndTheNextOneWorksOnTime
  CheckEndToEnd.ReadsThatNeverAnswerEndTheRunWithinAMinute
  PROPERTIES COST 1000)
