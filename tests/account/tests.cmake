# The account screens sign in against the local service, run in-process, and are clicked through QTest.
if(TARGET account_tests)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(account_tests PRIVATE voxlin_service voxlin_webengine Qt6::Test)
endif()
