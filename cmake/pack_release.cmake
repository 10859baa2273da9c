# Run by the release-archives target (see ReleaseArchives.cmake) with -D CLIENT ASSETS AGENT
# SIGNER KEY OUT CHANNEL VERSION COMMIT_SHORT.
foreach(var CLIENT ASSETS AGENT SIGNER KEY OUT CHANNEL VERSION COMMIT_SHORT)
  if(NOT ${var})
    message(FATAL_ERROR "pack_release: ${var} is not set")
  endif()
endforeach()

# The names the updater looks for, by channel.
if(CHANNEL STREQUAL "production")
  set(exe_name "telmor")
else()
  set(exe_name "telmor-${CHANNEL}")
endif()
if(CHANNEL STREQUAL "nightly")
  set(app_name "Telmor Nightly.app")
elseif(CHANNEL STREQUAL "preview")
  set(app_name "Telmor Preview.app")
else()
  set(app_name "Telmor.app")
endif()

set(stage ${OUT}/stage)
file(REMOVE_RECURSE ${stage})
set(app ${stage}/desktop/${app_name})
# The bundle: the program with its assets beside it, as it finds them.
file(MAKE_DIRECTORY ${app} ${stage}/server ${OUT}/${CHANNEL})
file(COPY_FILE ${CLIENT} ${app}/telmor-client)
file(CHMOD ${app}/telmor-client PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY ${ASSETS}/ DESTINATION ${app}/assets)
file(COPY_FILE ${AGENT} ${stage}/server/${exe_name})
file(CHMOD ${stage}/server/${exe_name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

execute_process(COMMAND ${SIGNER} ${KEY} ${app} ${stage}/server/${exe_name}
                RESULT_VARIABLE signed)
if(NOT signed EQUAL 0)
  message(FATAL_ERROR "pack_release: signing failed")
endif()

execute_process(COMMAND tar czf ${OUT}/${CHANNEL}/desktop.tar.gz -C ${stage}/desktop ${app_name}
                RESULT_VARIABLE packed_app)
execute_process(COMMAND tar czf ${OUT}/${CHANNEL}/server.tar.gz -C ${stage}/server
                        ${exe_name} ${exe_name}.sig
                RESULT_VARIABLE packed_agent)
if(NOT packed_app EQUAL 0 OR NOT packed_agent EQUAL 0)
  message(FATAL_ERROR "pack_release: tar failed")
endif()

string(TIMESTAMP published "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE ${OUT}/${CHANNEL}/latest.json "{
  \"version\": \"${VERSION}\",
  \"commit\": \"${COMMIT_SHORT}\",
  \"commit_short\": \"${COMMIT_SHORT}\",
  \"channel\": \"${CHANNEL}\",
  \"published\": \"${published}\",
  \"assets\": {
    \"desktop-macos-arm64\": \"{{base_url}}/${CHANNEL}/desktop.tar.gz\",
    \"server-macos-arm64\": \"{{base_url}}/${CHANNEL}/server.tar.gz\"
  }
}
")
message(STATUS "Release of ${VERSION} in ${OUT}/${CHANNEL}")
