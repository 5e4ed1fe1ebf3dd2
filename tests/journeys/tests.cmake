# The screen audit and the journeys: the voxlin executable itself, against voxlin-service, driven
# through the test control channel of test builds.
if(VOXLIN_TEST_CONTROL)
    # No whole run: each journey drives fresh app and service processes of its own, so the test program
    # keeps little between journeys, and the whole run alone would take longer than the rest of the suite.
    voxlin_test_suite(journeys NO_WHOLE_RUN LIBS voxlin_widget_audit Qt6::Network)
    # Real X input for the tap gate's journeys, through the X test extension; Xlib's macros keep its file
    # out of the unity build.
    find_package(X11 REQUIRED)
    target_link_libraries(journeys_tests PRIVATE X11::X11 X11::Xtst)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/XInput.cpp TARGET_DIRECTORY journeys_tests
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    add_dependencies(journeys_tests voxlin voxlin-service)
    target_compile_definitions(journeys_tests PRIVATE VOXLIN_APP="$<TARGET_FILE:voxlin>"
        VOXLIN_SERVICE="$<TARGET_FILE:voxlin-service>" VOXLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # Scripted members of a group call, where a whole window is not needed.
    add_dependencies(journeys_tests voxlin-groupcall-peer)
    target_compile_definitions(journeys_tests PRIVATE VOXLIN_GROUPCALL_PEER="$<TARGET_FILE:voxlin-groupcall-peer>")
endif()

# The monkey (monkey/MonkeyTest.cpp): a program of its own, as its run of random steps needs a longer
# time-out than a journey; scripts/monkey runs it longer, with more seeds.
if(VOXLIN_TEST_CONTROL)
    add_executable(monkey_tests ${CMAKE_CURRENT_LIST_DIR}/monkey/MonkeyTest.cpp)
    # It reads each account's own database to tell that account's rows from another's.
    target_link_libraries(monkey_tests PRIVATE voxlin_test_main voxlin_core Qt6::Network)
    voxlin_warnings(monkey_tests)
    add_dependencies(monkey_tests voxlin voxlin-service voxlin-groupcall-peer)
    target_compile_definitions(monkey_tests PRIVATE VOXLIN_APP="$<TARGET_FILE:voxlin>"
        VOXLIN_SERVICE="$<TARGET_FILE:voxlin-service>" VOXLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VOXLIN_GROUPCALL_PEER="$<TARGET_FILE:voxlin-groupcall-peer>")
    gtest_discover_tests(monkey_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VOXLIN_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}${VOXLIN_TEST_ENVIRONMENT_SUFFIX}"
                   TIMEOUT 600)
endif()

# The journeys that need a real X display, each run under an Xvfb of its own and skipped in the offscreen
# run above: clicks and keys through a display where the app's window holds another process's window (a
# web page), and the tap gate under taps sent through the X test extension, read by the app from its X
# connection with the server's timestamps.
find_program(XVFB_RUN xvfb-run)
if(VOXLIN_TEST_CONTROL AND XVFB_RUN)
    # The double-click audit's screens one by one: each a few minutes on a loaded machine.
    foreach(route More Settings Profile Contacts Friends Groups)
        add_test(NAME DoubleClickAudit.${route}.OnAnX11Display
                 COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:journeys_tests> --gtest_filter=DoubleClickAudit.${route})
        set_tests_properties(DoubleClickAudit.${route}.OnAnX11Display PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VOXLIN_JOURNEY_PLATFORM=xcb;VOXLIN_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}${VOXLIN_TEST_ENVIRONMENT_SUFFIX}"
            TIMEOUT 600)
    endforeach()
    foreach(suite JourneyOnDisplay TapGate DoubleClickOnDisplay)
        add_test(NAME ${suite}.OnAnX11Display
                 COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:journeys_tests> --gtest_filter=${suite}.*)
        set_tests_properties(${suite}.OnAnX11Display PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VOXLIN_JOURNEY_PLATFORM=xcb;VOXLIN_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}${VOXLIN_TEST_ENVIRONMENT_SUFFIX}"
            TIMEOUT 600)
    endforeach()
endif()

