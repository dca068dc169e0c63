# Each GoogleTest case of a test program is a CTest test of its own, named
# <layer>/<Suite>.<Case> and labelled with the layer, so that the suite runs
# in parallel and `ctest -L <layer>` picks one program's cases. The cases
# are listed when the tests run (the cross builds list them under their
# emulator, which is slow to start the first time).
include(GoogleTest)

function(veldanor_discover_tests layer)
  gtest_discover_tests(${layer}_tests
    TEST_PREFIX ${layer}/
    NO_PRETTY_TYPES NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${layer})
endfunction()
