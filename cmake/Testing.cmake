include(GoogleTest)
find_package(GTest REQUIRED)

# telmor_test(NAME <name> LABEL <unit|integration|e2e> SOURCES ... LIBS ... [DISPLAY] [TIMEOUT s])
# DISPLAY runs the test under its own Xvfb server, started by scripts/with-xvfb.
function(telmor_test)
  cmake_parse_arguments(T "DISPLAY" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  telmor_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    TELMOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TELMOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_DISPLAY)
    set(launcher ${PROJECT_SOURCE_DIR}/scripts/with-xvfb)
  else()
    set(launcher "")
  endif()
  add_test(NAME ${T_NAME} COMMAND ${launcher} $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT})
endfunction()

# One real-window test, e2e.<name>: node's test runner over tools/e2e/tests/<name>.test.mjs (or
# FILE) under Xvfb, driving BINARY (the client unless given); with PANEL_DEMO the context panel
# demo too. Screenshots go to <build>/test-artifacts.
function(telmor_e2e_test name)
  cmake_parse_arguments(E "PANEL_DEMO" "FILE;BINARY;TIMEOUT" "LABELS" ${ARGN})
  if(NOT E_FILE)
    set(E_FILE tests/${name}.test.mjs)
  endif()
  if(NOT E_BINARY)
    set(E_BINARY $<TARGET_FILE:telmor-client>)
  endif()
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 180)
  endif()
  if(NOT E_LABELS)
    set(E_LABELS e2e)
  endif()
  set(env "TELMOR_E2E_BINARY=${E_BINARY}")
  if(E_PANEL_DEMO)
    list(APPEND env "TELMOR_E2E_PANEL_DEMO=$<TARGET_FILE:telmor-context-panel-demo>")
  endif()
  list(APPEND env "TELMOR_E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/test-artifacts")
  add_test(NAME e2e.${name}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb node --test --test-reporter=spec
      --test-concurrency=1 ${E_FILE}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tools/e2e)
  set_tests_properties(e2e.${name} PROPERTIES LABELS "${E_LABELS}" TIMEOUT ${E_TIMEOUT}
    ENVIRONMENT "${env}")
endfunction()
