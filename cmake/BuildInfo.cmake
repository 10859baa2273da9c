# Build constants: version text, channel, short commit and build time, fixed when configured.
set(TELMOR_CHANNEL "nightly")
execute_process(
  COMMAND git rev-parse --short HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE TELMOR_SHORT_COMMIT
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT TELMOR_SHORT_COMMIT)
  set(TELMOR_SHORT_COMMIT "0000000")
endif()
string(TIMESTAMP TELMOR_BUILD_TIME "%s" UTC)
set(TELMOR_VERSION_TEXT "${PROJECT_VERSION}-${TELMOR_CHANNEL}.${TELMOR_SHORT_COMMIT}")
configure_file(${PROJECT_SOURCE_DIR}/src/base/build_info.cpp.in
               ${PROJECT_BINARY_DIR}/generated/base/build_info.cpp @ONLY)
