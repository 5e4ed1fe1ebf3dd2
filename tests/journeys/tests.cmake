# The screen audit and the journeys: the voxlin executable itself, against voxlin-service, driven
# through the test control channel of test builds.
if(VOXLIN_TEST_CONTROL)
    # No whole run: each journey drives fresh app and service processes of its own, so the test program
    # keeps little between journeys, and the whole run alone would take longer than the rest of the suite.
    voxlin_test_suite(journeys NO_WHOLE_RUN LIBS voxlin_widget_audit Qt6::Network)
    add_dependencies(journeys_tests voxlin voxlin-service)
    target_compile_definitions(journeys_tests PRIVATE VOXLIN_APP="$<TARGET_FILE:voxlin>"
        VOXLIN_SERVICE="$<TARGET_FILE:voxlin-service>" VOXLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # Scripted members of a group call, where a whole window is not needed.
    add_dependencies(journeys_tests voxlin-groupcall-peer)
    target_compile_definitions(journeys_tests PRIVATE VOXLIN_GROUPCALL_PEER="$<TARGET_FILE:voxlin-groupcall-peer>")
endif()
