# vng_add_gtest(target): registers a GoogleTest executable with CTest.
# Natively every test case becomes its own CTest test. In the cross build
# each executable is one CTest test run through Wine: starting Wine once
# per case would cost more than the cases themselves.
function(vng_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 900)
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
