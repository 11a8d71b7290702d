# The test programs the Windows build runs under Wine, the one list of them.
set(KORVANE_WINDOWS_TESTS)
