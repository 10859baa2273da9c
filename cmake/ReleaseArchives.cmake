# `cmake --build <dir> --target release-archives` lays out the app bundle and the agent, signs
# both with the release key and packs the two archives and the channel's manifest that the
# release server serves: <build>/release/<channel>/{desktop.tar.gz,server.tar.gz,latest.json}.
# In the manifest {{base_url}} stands for the server's origin.
set(TELMOR_RELEASE_AGENT "" CACHE FILEPATH "Agent executable packed into the release (default: a launcher of the dev agent)")
set(TELMOR_RELEASE_VERSION "" CACHE STRING "Version text written into the release manifest (default: the build's)")
# Not cached itself: the build's version text follows the commit at every configure.
if(TELMOR_RELEASE_VERSION)
  set(release_version ${TELMOR_RELEASE_VERSION})
else()
  set(release_version ${TELMOR_VERSION_TEXT})
endif()

set(release_dir ${PROJECT_BINARY_DIR}/release)
if(TELMOR_RELEASE_AGENT)
  set(release_agent ${TELMOR_RELEASE_AGENT})
else()
  set(release_agent ${release_dir}/dev-agent-launcher)
  # It reports the release's version, so that the agent answering after an update tells which
  # one it is.
  file(WRITE ${release_agent}.in
    "#!/bin/sh\nexec node \"${PROJECT_SOURCE_DIR}/tools/dev-agent/bin/telmor\" \"$@\" --agent-version \"${release_version}\"\n")
  file(COPY_FILE ${release_agent}.in ${release_agent} ONLY_IF_DIFFERENT)
  file(CHMOD ${release_agent} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

add_custom_target(release-archives
  COMMAND ${CMAKE_COMMAND}
    -DCLIENT=$<TARGET_FILE:telmor-client>
    -DASSETS=${PROJECT_SOURCE_DIR}/assets
    -DAGENT=${release_agent}
    -DSIGNER=$<TARGET_FILE:telmor-release-sign>
    -DKEY=${TELMOR_RELEASE_SIGNING_KEY_USED}
    -DOUT=${release_dir}
    -DCHANNEL=${TELMOR_CHANNEL}
    -DVERSION=${release_version}
    -DCOMMIT_SHORT=${TELMOR_SHORT_COMMIT}
    -P ${PROJECT_SOURCE_DIR}/cmake/pack_release.cmake
  DEPENDS telmor-client telmor-release-sign
  COMMENT "Laying out, signing and packing the release archives"
  VERBATIM)
